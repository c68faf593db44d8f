#!/usr/bin/env bash
# Checks a built Kalmira package: unpacked into a scratch root (dpkg -x, no root needed), the
# files it must hold are there and the installed program runs (--version, --show-settings).
set -euo pipefail

deb=${1:?usage: tools/check-package.sh PACKAGE.deb}
root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
dpkg -x "$deb" "$root"

dpkg-deb -f "$deb" Depends | grep -q libqt6widgets6 || {
  echo "check-package: no computed dependencies in $deb" >&2
  exit 1
}
for file in usr/bin/kalmira usr/bin/orvane-sim usr/share/man/man1/kalmira.1 \
  usr/share/man/man1/orvane-sim.1 usr/share/doc/Kalmira/docs/request-files.md \
  usr/share/doc/Kalmira/docs/settings.md usr/share/applications/kalmira.desktop \
  usr/share/icons/hicolor/scalable/apps/kalmira.svg usr/lib/systemd/user/kalmira.service \
  usr/lib/systemd/system/kalmira@.service usr/lib/sysusers.d/kalmira.conf \
  etc/logrotate.d/kalmira usr/share/doc/Kalmira/examples/99-kalmira-serial.rules; do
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
echo "check-package: $deb is fine"
