#!/usr/bin/env bash
# The README's pictures of the window: the real program on a virtual X display with a tray host,
# one simulated terminal on its line, each tab and the tray menu saved as PNG.
set -euo pipefail

usage() {
  cat <<'EOF'
Usage: tools/screenshots.sh [--build DIR] [--out DIR] [--windows [BUILD_WIN]] [--help]

Saves pictures of Kalmira's window as it looks on this machine:

  1. installs what is missing for a virtual desktop (xvfb and trayer; apt-get, with sudo when
     not root) and builds kalmira and orvane-sim in the build folder (default build/);
  2. starts Xvfb, the tray host trayer on it, and orvane-sim with T1 in SLAVE mode on one
     simulated line;
  3. starts the windowed program with a settings file that maps COM1 to that line, in a
     temporary working folder, with KALMIRA_SCREENSHOTS set: once its start-up is done the
     program shows its window, saves each tab and the tray menu and ends by itself.

The pictures go to docs/screenshots/ (or --out DIR): tab1.png .. tab5.png (tab 5 is the error
view, opened as the operator opens it) and tray-menu.png. Run it from any directory.

With --windows, the Windows program's pictures follow, from BUILD_WIN/kalmira.exe (default
build-win/) under Wine: win32-tab1.png .. win32-tab5.png and win32-tray-menu.png in the same
folder (tools/screenshots-wine.sh, which also runs alone).
EOF
}

cd "$(dirname "$(readlink -f "$0")")/.."
root=$(pwd)
build="$root/build"
out="$root/docs/screenshots"
windows=""
while (($#)); do
  case "$1" in
    -h | --help)
      usage
      exit 0
      ;;
    --build | --out)
      if (($# < 2)); then
        echo "screenshots.sh: $1 needs a folder" >&2
        exit 2
      fi
      if [ "$1" = --build ]; then build=$(readlink -f "$2"); else out=$(readlink -m "$2"); fi
      shift 2
      ;;
    --windows)
      windows="$root/build-win"
      if (($# >= 2)) && [[ "$2" != -* ]]; then
        windows=$(readlink -f "$2")
        shift
      fi
      shift
      ;;
    *)
      echo "screenshots.sh: unknown argument '$1'" >&2
      usage >&2
      exit 2
      ;;
  esac
done

say() { printf '== %s\n' "$*"; }

# Waits up to $1 seconds for the command that follows to succeed.
wait_for() {
  local tries=$(($1 * 10))
  shift
  while ! "$@"; do
    tries=$((tries - 1))
    ((tries > 0)) || return 1
    sleep 0.1
  done
}

# ---- 1. packages and build ------------------------------------------------------------------
tools/install-packages.sh xvfb trayer

say "building kalmira and orvane-sim in $build"
[ -f "$build/CMakeCache.txt" ] || cmake -S . -B "$build" -G Ninja >/dev/null
cmake --build "$build" --target kalmira orvane-sim >/dev/null

# ---- 2. the virtual desktop and the line ----------------------------------------------------
tmp=$(mktemp -d)
mkdir -p "$tmp/work" "$tmp/runtime"
chmod 700 "$tmp/runtime"

started=()
# shellcheck disable=SC2317  # run by the EXIT trap, which shellcheck does not follow
cleanup() {
  # Only what this script started, the last started first.
  local i pid
  for ((i = ${#started[@]} - 1; i >= 0; i--)); do
    pid=${started[i]}
    if kill -0 "$pid" 2>/dev/null; then
      kill -TERM "$pid" 2>/dev/null || true
      wait "$pid" 2>/dev/null || true
    fi
  done
  rm -rf "$tmp"
}
trap cleanup EXIT

# -displayfd lets the server pick a free display, so a desktop already on this machine is left
# alone.
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$tmp/display" >"$tmp/xvfb.out" 2>&1 &
started+=($!)
if ! wait_for 10 test -s "$tmp/display"; then
  echo "screenshots.sh: Xvfb did not start:" >&2
  cat "$tmp/xvfb.out" >&2
  exit 1
fi
DISPLAY=":$(head -n1 "$tmp/display")"
export DISPLAY
say "Xvfb on display $DISPLAY"

trayer --edge bottom --align right --widthtype request --height 24 --transparent false \
  >"$tmp/trayer.out" 2>&1 &
started+=($!)
# trayer takes the tray selection shortly after it starts; the program asks for a tray once.
sleep 1

"$build/orvane-sim" --link "$tmp/line" --term 1:slave >"$tmp/orvane-sim.out" 2>&1 &
started+=($!)
if ! wait_for 5 grep -q "line ready" "$tmp/orvane-sim.out"; then
  echo "screenshots.sh: orvane-sim did not start:" >&2
  cat "$tmp/orvane-sim.out" >&2
  exit 1
fi

# ---- 3. the program -------------------------------------------------------------------------
# The program's default settings record: T1 at address 1 on COM1, connected.
record=01000100000000000000000004000000C40900000400000006000000010001726571756573742E636667000000006F75747075742E747874000000000000000114000000
printf '[Konfigurace]\r\nCfg_binary=%s\r\nPATH_data=%s\r\n[Porty]\r\nCOM1=%s\r\n' \
  "$record" "$tmp/work" "$tmp/line" >"$tmp/work/kalmira.ini"

mkdir -p "$out"
names=(tab1.png tab2.png tab3.png tab4.png tab5.png tray-menu.png)
for name in "${names[@]}"; do rm -f "$out/$name"; done

say "starting the window (it ends by itself once the pictures are saved)"
code=0
(cd "$tmp/work" && env -u QT_QPA_PLATFORM -u WAYLAND_DISPLAY XDG_RUNTIME_DIR="$tmp/runtime" \
  KALMIRA_INSTANCE=screenshots KALMIRA_SCREENSHOTS="$out" timeout 60 "$build/kalmira" --ini kalmira.ini \
  >"$tmp/kalmira.out" 2>"$tmp/kalmira.err") || code=$?
if grep -q "no system tray" "$tmp/kalmira.err"; then
  echo "screenshots.sh: warning: the program found no tray (trayer too slow?)" >&2
fi
if [ "$code" -ne 0 ]; then
  echo "screenshots.sh: kalmira ended with exit code $code:" >&2
  cat "$tmp/kalmira.err" >&2
  exit 1
fi

failed=0
for name in "${names[@]}"; do
  if [ -s "$out/$name" ]; then
    echo "$out/$name"
  else
    echo "screenshots.sh: $name is missing" >&2
    failed=1
  fi
done
if [ -n "$windows" ]; then
  # Its own display, prefix and line: this run's are ended first.
  trap - EXIT
  cleanup
  tools/screenshots-wine.sh --build-win "$windows" --build "$build" --out "$out" || failed=1
fi
exit "$failed"
