#!/usr/bin/env bash
# The pictures of the Windows program's window: kalmira.exe under Wine on a virtual X display,
# one simulated terminal on COM1, each tab and the tray menu saved as PNG beside the Qt ones.
set -euo pipefail

usage() {
  cat <<'EOF'
Usage: tools/screenshots-wine.sh [--build-win DIR] [--build DIR] [--work DIR] [--out DIR] [--help]

Saves pictures of the Windows program's window as it looks under Wine:

  1. installs what is missing (xvfb, x11-apps and x11-utils for xwd and xwininfo,
     imagemagick, fonts-wine; apt-get, with
     sudo when not root) and compiles the small Windows program that drives the window
     (tools/wine/window_driver.cpp) with MinGW-w64;
  2. starts Xvfb, a Wine prefix of its own in the work folder with a 1024x768 virtual desktop
     (Wine draws the frames and the taskbar with the notification area), and orvane-sim with
     T1 in SLAVE mode on the prefix's COM1;
  3. starts a copy of kalmira.exe, windowed, with T1 at address 1 on COM1, connected; shows
     the window as the tray icon's double click does, selects each tab, opens the error view
     with "Výpis error-log" and the tray menu with the icon's right click, and grabs the screen
     (xwd) after each step, cut to the window or the menu.

kalmira.exe comes from the Windows build folder (--build-win, default build-win/), orvane-sim
from the Linux one (--build, default build/); neither is built here. The work folder (--work,
default <build-win>/screenshots) keeps its Wine prefix between runs. The pictures go to
docs/screenshots/ (or --out DIR): win32-tab1.png .. win32-tab5.png and win32-tray-menu.png.
Run it from any directory.
EOF
}

cd "$(dirname "$(readlink -f "$0")")/.."
root=$(pwd)
win_build="$root/build-win"
linux_build="$root/build"
work=""
out="$root/docs/screenshots"
while (($#)); do
  case "$1" in
    -h | --help)
      usage
      exit 0
      ;;
    --build-win | --build | --work | --out)
      if (($# < 2)); then
        echo "screenshots-wine.sh: $1 needs a folder" >&2
        exit 2
      fi
      case "$1" in
        --build-win) win_build=$(readlink -f "$2") ;;
        --build) linux_build=$(readlink -f "$2") ;;
        --work) work=$(readlink -m "$2") ;;
        --out) out=$(readlink -m "$2") ;;
      esac
      shift 2
      ;;
    *)
      echo "screenshots-wine.sh: unknown argument '$1'" >&2
      usage >&2
      exit 2
      ;;
  esac
done
work=${work:-$win_build/screenshots}

say() { printf '== %s\n' "$*"; }


for file in "$win_build/kalmira.exe" "$linux_build/orvane-sim"; do
  if [ ! -f "$file" ]; then
    echo "screenshots-wine.sh: $file is missing; build it first (see README.md)" >&2
    exit 1
  fi
done

# ---- 1. packages and the driver -------------------------------------------------------------
tools/install-packages.sh xvfb x11-apps x11-utils imagemagick fonts-wine
mkdir -p "$work"
driver="$work/window_driver.exe"
if [ ! -f "$driver" ] || [ tools/wine/window_driver.cpp -nt "$driver" ] ||
  [ app/win32/control_ids.h -nt "$driver" ]; then
  say "compiling $driver"
  x86_64-w64-mingw32-g++-posix -std=c++20 -O2 -static -DUNICODE -D_UNICODE -I"$root" \
    tools/wine/window_driver.cpp -o "$driver" -luser32 -lcomctl32
fi

# ---- 2. the display, the prefix and the line ------------------------------------------------
. tools/wine-env.sh "$work"
unset DISPLAY
sim_pid=""
kalmira_pid=""
# shellcheck disable=SC2317  # run by the EXIT trap, which shellcheck does not follow
cleanup() {
  local code=$?
  # Only what this script started, the last started first.
  if [ -n "$kalmira_pid" ] && kill -0 "$kalmira_pid" 2>/dev/null; then
    kill -INT "$kalmira_pid" 2>/dev/null || true
    for _ in $(seq 50); do kill -0 "$kalmira_pid" 2>/dev/null || break; sleep 0.1; done
    kill -KILL "$kalmira_pid" 2>/dev/null || true
    wait "$kalmira_pid" 2>/dev/null || true
  fi
  if [ -n "$sim_pid" ]; then
    kill -TERM "$sim_pid" 2>/dev/null || true
    wait "$sim_pid" 2>/dev/null || true
  fi
  rm -f "$WINEPREFIX/dosdevices/com1"
  wine_stop
  exit "$code"
}
trap cleanup EXIT

wine_display
say "Xvfb on display $DISPLAY, Wine prefix $WINEPREFIX"
wine_start
# This Wine does not look into fonts-wine's folder; without its Marlett the caption buttons
# show letters. The prefix's own font folder is read at every start.
cp -u /usr/share/wine/fonts/*.ttf "$WINEPREFIX/drive_c/windows/Fonts/"
wine_desktop 1024x768

# The program in C:\Kalmira, as the README installs it: that is the folder the pictures show. A
# copy, since the build may be renewed while the pictures are taken.
run="$WINEPREFIX/drive_c/Kalmira"
rm -rf "$run"
mkdir -p "$run"
cp "$win_build/kalmira.exe" "$run/kalmira.exe"

rm -f "$WINEPREFIX/dosdevices/com1"
"$linux_build/orvane-sim" --link "$WINEPREFIX/dosdevices/com1" --term 1:slave \
  >"$run/orvane-sim.out" 2>&1 &
sim_pid=$!
if ! wait_for 10 grep -q "line ready" "$run/orvane-sim.out"; then
  echo "screenshots-wine.sh: orvane-sim did not start:" >&2
  cat "$run/orvane-sim.out" >&2
  exit 1
fi

# ---- 3. the program and its pictures --------------------------------------------------------
cd "$run"
wine kalmira.exe --ini kalmira.ini --set Adr1=1 --set Port1=COM1 --set Pripojen1=1 \
  --set PATH_data="$(winepath -w "$run")" </dev/null >/dev/null 2>&1

say "starting kalmira.exe"
KALMIRA_TRAY_READY=1 wine kalmira.exe --ini kalmira.ini </dev/null >"$run/kalmira.out" \
  2>"$run/kalmira.err" &
kalmira_pid=$!
if ! wait_for 60 grep -q "tray ready" "$run/kalmira.out"; then
  echo "screenshots-wine.sh: kalmira.exe did not start:" >&2
  cat "$run/kalmira.err" >&2
  exit 1
fi

drive() { wine "$driver" "$@" </dev/null 2>>"$run/driver.err"; }

# The screen cut to GEOMETRY (WxH+X+Y) into FILE.
grab() {
  local geometry=$1 file=$2
  xwd -root -silent -display "$DISPLAY" | convert xwd:- -crop "$geometry" +repage "png:$file"
}

drive wait 30 || { echo "screenshots-wine.sh: no window" >&2; exit 1; }
# The first rounds of the watcher: T1's lamp and the status bar show the terminal.
sleep 3
drive show
sleep 1
window=$(drive rect | tr -d '\r')
say "the window at $window"

mkdir -p "$out"
names=(win32-tab1.png win32-tab2.png win32-tab3.png win32-tab4.png win32-tab5.png
  win32-tray-menu.png)
for name in "${names[@]}"; do rm -f "$out/$name"; done

for tab in 1 2 3 4; do
  drive tab "$tab"
  sleep 0.7
  grab "$window" "$out/win32-tab$tab.png"
done
# The error view the way the operator opens it: "Výpis error-log" on the service tab.
drive tab 3
drive errorlog
sleep 1
grab "$window" "$out/win32-tab5.png"

drive tray-menu
sleep 0.7
menu=$(drive rect menu | tr -d '\r')
# The open menu reads back black from the screen, so it is read from its own X window: the
# one of the program's at the menu's place.
menu_window=$(xwininfo -root -tree | awk -v at=" $menu " '/"kalmira.exe"/ && index($0, at) {
  print $1; exit }')
if [ -z "$menu_window" ]; then
  echo "screenshots-wine.sh: the tray menu ($menu) is not on the screen" >&2
  exit 1
fi
xwd -id "$menu_window" -silent -display "$DISPLAY" | convert xwd:- "png:$out/win32-tray-menu.png"
drive close-menu

failed=0
for name in "${names[@]}"; do
  if [ -s "$out/$name" ]; then
    echo "$out/$name"
  else
    echo "screenshots-wine.sh: $name is missing" >&2
    failed=1
  fi
done
exit "$failed"
