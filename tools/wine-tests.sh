#!/usr/bin/env bash
# Runs the tests of the Windows build (cross-built into build-win/) under Wine, with a COM port
# mapped to a loop-back line: a pseudo-terminal whose other side (socat) sends every byte back.
# The port is this script's own (COM8 of the build's own Wine prefix), made for the run and
# removed after it; no device of the machine is opened.
# Usage: tools/wine-tests.sh [BUILD_FOLDER] [ctest options...]
set -euo pipefail
cd "$(dirname "$(readlink -f "$0")")/.."
build=${1:-build-win}
shift || true
. tools/wine-env.sh "$build"

loopback_com=8
link="$WINEPREFIX/dosdevices/com$loopback_com"
socat_pid=""
cleanup() {
  local code=$?  # the run's own exit code, whatever the clean-up's commands answer
  [ -n "$socat_pid" ] && kill "$socat_pid" 2>/dev/null && wait "$socat_pid" 2>/dev/null
  rm -f "$link"
  wine_stop
  exit "$code"
}
trap cleanup EXIT

wine_start
mkdir -p "$WINEPREFIX/dosdevices"
socat PTY,link="$link",rawer PIPE </dev/null >/dev/null 2>&1 &
socat_pid=$!
for _ in $(seq 50); do [ -e "$link" ] && break; sleep 0.1; done
[ -e "$link" ] || { echo "wine-tests.sh: socat made no loop-back line" >&2; exit 1; }

KALMIRA_LOOPBACK_COM=$loopback_com ctest --test-dir "$build" --output-on-failure -j "$(nproc)" "$@"
