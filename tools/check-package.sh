#!/usr/bin/env bash
# Checks the built Kalmira packages: kalmira-server (the program, its client, the simulator and
# the service, without GUI libraries) and kalmira (the window, which depends on the server).
# Each is unpacked into a scratch root (dpkg -x, no root needed), the server first, alone: the
# files it must hold are there, no program of it links a Qt library or depends on one, the
# installed program runs (--version, --show-settings, the example settings file) and says that
# the window is not installed; logrotate (logrotate -d: nothing is changed) would rotate the
# system service's log in a folder of the service's mode. Then the window package on top: it
# depends on this very server package and Qt, and its program starts where kalmira looks.
set -euo pipefail

deb=${1:?usage: tools/check-package.sh kalmira-server_VERSION_ARCH.deb kalmira_VERSION_ARCH.deb}
window_deb=${2:?usage: tools/check-package.sh kalmira-server_VERSION_ARCH.deb kalmira_VERSION_ARCH.deb}
root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
# As a system's root folder is: where this machine has the user kalmira, logrotate checks the
# service's log as that user, who must reach it.
chmod 755 "$root"
fail() {
  echo "check-package: $*" >&2
  exit 1
}
dpkg -x "$deb" "$root"

[ "$(dpkg-deb -f "$deb" Package)" = kalmira-server ] || fail "$deb is no kalmira-server package"
[ "$(dpkg-deb -f "$window_deb" Package)" = kalmira ] || fail "$window_deb is no kalmira package"
depends=$(dpkg-deb -f "$deb" Depends)
echo "$depends" | grep -q libc6 || fail "no computed dependencies in $deb"
if echo "$depends" | grep -qi 'qt\|libx11\|libgl'; then
  fail "the server package depends on GUI libraries: $depends"
fi
for file in usr/bin/kalmira usr/bin/kalmira-request usr/bin/orvane-sim usr/share/man/man1/kalmira.1 \
  usr/share/man/man1/kalmira-request.1 \
  usr/share/man/man1/orvane-sim.1 usr/share/doc/Kalmira/docs/request-files.md \
  usr/share/doc/Kalmira/docs/settings.md usr/share/doc/Kalmira/docs/trace.md \
  usr/lib/systemd/user/kalmira.service \
  usr/lib/systemd/system/kalmira@.service usr/lib/sysusers.d/kalmira.conf \
  etc/logrotate.d/kalmira usr/share/doc/Kalmira/examples/99-kalmira-serial.rules \
  etc/kalmira/example.ini; do
  [ -f "$root/$file" ] || fail "$file missing from $deb"
done
for file in usr/bin/kalmira-window usr/share/applications/kalmira.desktop \
  usr/share/icons/hicolor/scalable/apps/kalmira.svg; do
  [ ! -e "$root/$file" ] || fail "$file belongs to the window's package, not to $deb"
done
for program in kalmira kalmira-request orvane-sim; do
  if readelf -d "$root/usr/bin/$program" | grep NEEDED | grep -qi 'qt\|libX\|libGL'; then
    fail "usr/bin/$program of $deb links a GUI library"
  fi
done
# The server alone: the window is said to be missing, nothing starts.
code=0
DISPLAY= WAYLAND_DISPLAY= "$root/usr/bin/kalmira" --ini "$root/none.ini" >/dev/null 2>"$root/said" ||
  code=$?
if [ "$code" != 2 ] || ! grep -q "the window is not installed" "$root/said"; then
  echo "check-package: kalmira without its window ended with $code:" >&2
  cat "$root/said" >&2
  exit 1
fi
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

# The window's package: on top of this server package, with Qt; its program starts.
window_depends=$(dpkg-deb -f "$window_deb" Depends)
echo "$window_depends" | grep -q "kalmira-server (= $(dpkg-deb -f "$deb" Version))" ||
  fail "$window_deb does not depend on this kalmira-server: $window_depends"
echo "$window_depends" | grep -q libqt6widgets6 || fail "no computed dependencies in $window_deb"
dpkg -x "$window_deb" "$root"
for file in usr/bin/kalmira-window usr/share/applications/kalmira.desktop \
  usr/share/icons/hicolor/scalable/apps/kalmira.svg; do
  [ -f "$root/$file" ] || fail "$file missing from $window_deb"
done
[ "$("$root/usr/bin/kalmira-window" --version)" = "$shown_version" ] ||
  fail "usr/bin/kalmira-window is not $shown_version"
echo "check-package: $deb and $window_deb are fine"
