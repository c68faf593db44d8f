#!/usr/bin/env bash
# Checks a built Kalmira package: unpacked into a scratch root (dpkg -x, no root needed), the
# files it must hold are there, the installed program runs (--version, --show-settings, the
# example settings file), and logrotate (logrotate -d: nothing is changed) would rotate the
# system service's log in a folder of the service's mode.
set -euo pipefail

deb=${1:?usage: tools/check-package.sh PACKAGE.deb}
root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
dpkg -x "$deb" "$root"

dpkg-deb -f "$deb" Depends | grep -q libqt6widgets6 || {
  echo "check-package: no computed dependencies in $deb" >&2
  exit 1
}
for file in usr/bin/kalmira usr/bin/kalmira-request usr/bin/orvane-sim usr/share/man/man1/kalmira.1 \
  usr/share/man/man1/kalmira-request.1 \
  usr/share/man/man1/orvane-sim.1 usr/share/doc/Kalmira/docs/request-files.md \
  usr/share/doc/Kalmira/docs/settings.md usr/share/doc/Kalmira/docs/trace.md \
  usr/share/applications/kalmira.desktop \
  usr/share/icons/hicolor/scalable/apps/kalmira.svg usr/lib/systemd/user/kalmira.service \
  usr/lib/systemd/system/kalmira@.service usr/lib/sysusers.d/kalmira.conf \
  etc/logrotate.d/kalmira usr/share/doc/Kalmira/examples/99-kalmira-serial.rules \
  etc/kalmira/example.ini; do
  [ -f "$root/$file" ] || {
    echo "check-package: $file missing from $deb" >&2
    exit 1
  }
done
if file "$root/usr/bin/kalmira" | grep -q "not stripped"; then
  echo "check-package: usr/bin/kalmira is not stripped" >&2
  exit 1
fi

# One version: the package's and the program's.
shown_version=$("$root/usr/bin/kalmira" --version)
echo "$shown_version"
[ "$shown_version" = "Kalmira $(dpkg-deb -f "$deb" Version)" ] || {
  echo "check-package: the package is version $(dpkg-deb -f "$deb" Version)" >&2
  exit 1
}
"$root/usr/bin/orvane-sim" --version
(cd "$root" && "$root/usr/bin/kalmira" --ini "$root/kalmira.ini" --show-settings) >"$root/shown"
grep -qx 'Adr1=1' "$root/shown" || {
  echo "check-package: --show-settings printed:" >&2
  cat "$root/shown" >&2
  exit 1
}
# The example loads without a correction and maps COM1.
"$root/usr/bin/kalmira" --ini "$root/etc/kalmira/example.ini" --show-settings >"$root/shown" \
  2>"$root/said"
if [ -s "$root/said" ] || ! grep -qx 'COM1=/dev/ttyUSB0' "$root/shown"; then
  echo "check-package: the example settings file gave:" >&2
  cat "$root/said" "$root/shown" >&2
  exit 1
fi

# The service's log rotated where the service keeps it: a folder of mode 2770 whose group is not
# root, which logrotate refuses without the rule's su line. The rule's paths are moved into
# the scratch root; where this machine has no user kalmira, its su line names one that exists.
command -v logrotate >/dev/null || {
  echo "check-package: logrotate is needed to check the package's rule" >&2
  exit 1
}
{
  grep -q '^ *su kalmira kalmira$' "$root/etc/logrotate.d/kalmira" || {
    echo "check-package: the logrotate rule has no su line for the service's user" >&2
    exit 1
  }
  folder="$root/var/lib/kalmira/canteen"
  mkdir -p "$folder"
  echo "a line" >"$folder/errorlog.txt"
  user=kalmira group=kalmira
  getent passwd kalmira >/dev/null || { user=$(id -un) group=nogroup; }
  chgrp "$group" "$folder" "$folder/errorlog.txt"
  chmod 2770 "$folder"
  sed -e "s|^/var/lib/kalmira/|$root/var/lib/kalmira/|" -e "s|^/home/|$root/home/|" \
    -e "s|su kalmira kalmira|su $user $group|" "$root/etc/logrotate.d/kalmira" >"$root/rule"
  if ! logrotate -d -f -s "$root/state" "$root/rule" >"$root/rotated" 2>&1 ||
    grep -q "skipping" "$root/rotated" ||
    ! grep -q "renaming $folder/errorlog.txt to $folder/errorlog.txt.1" "$root/rotated"; then
    echo "check-package: logrotate would not rotate the service's log:" >&2
    cat "$root/rotated" >&2
    exit 1
  fi
}
echo "check-package: $deb is fine"
