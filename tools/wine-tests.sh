#!/usr/bin/env bash
# Runs the tests of the Windows build (cross-built into build-win/) under Wine, on a virtual
# display of its own (Xvfb) for the window's tests, with two COM ports of the build's own Wine
# prefix mapped to pseudo-terminals made for the run and removed after it (no device of the
# machine is opened):
#   COM8  a loop-back line (socat sends every byte back), for the serial driver's tests;
#   COM5  orvane-sim with T1 SLAVE at address 1, for the real kalmira.exe driven through its
#         window (the Linux build's orvane-sim: build/ unless ORVANE_SIM names another).
# Not COM1: on a new prefix Wine's mount manager points the low COM ports at the machine's own
# /dev/ttyS* devices, and may do so after this script has made its link.
# Usage: tools/wine-tests.sh [BUILD_FOLDER] [ctest options...]
set -euo pipefail
cd "$(dirname "$(readlink -f "$0")")/.."
build=${1:-build-win}
shift || true
. tools/wine-env.sh "$build"
orvane_sim=${ORVANE_SIM:-build/orvane-sim}

loopback_com=8
loopback="$WINEPREFIX/dosdevices/com$loopback_com"
terminal_line="$WINEPREFIX/dosdevices/com5"
pids=()
cleanup() {
  local code=$?  # the run's own exit code, whatever the clean-up's commands answer
  set +e
  for pid in "${pids[@]}"; do
    kill "$pid" 2>/dev/null && wait "$pid" 2>/dev/null
  done
  rm -f "$loopback" "$terminal_line"
  wine_stop
  exit "$code"
}
trap cleanup EXIT

wait_for_file() {
  wait_for 10 test -e "$1" && return 0
  echo "wine-tests.sh: $1 did not appear" >&2
  return 1
}

wine_display  # the window's tests need one
wine_start
mkdir -p "$WINEPREFIX/dosdevices"
socat PTY,link="$loopback",rawer PIPE </dev/null >/dev/null 2>&1 &
pids+=($!)
wait_for_file "$loopback"

if [ -x "$orvane_sim" ]; then
  "$orvane_sim" --link "$terminal_line" --term 1:slave </dev/null >/dev/null 2>&1 &
  pids+=($!)
  wait_for_file "$terminal_line"
  export KALMIRA_WINDOW_TEST_EXE
  KALMIRA_WINDOW_TEST_EXE=$(winepath -w "$(readlink -f "$build/kalmira.exe")")
fi

status=0
KALMIRA_LOOPBACK_COM=$loopback_com ctest --test-dir "$build" --output-on-failure -j "$(nproc)" "$@" ||
  status=$?

# Paths in any Windows language: the file tests again under the ANSI code pages 1250 (Czech)
# and 1252 (English, Western). Wine takes the code page from the locale's name and names the
# Unix files in the locale's character set, so both locales are UTF-8 ones, made in the build
# folder (LOCPATH) without touching the machine's.
locales=$(readlink -f "$build")/locale
for locale in cs_CZ en_US; do
  if [ ! -d "$locales/$locale.UTF-8" ]; then
    mkdir -p "$locales"
    localedef -i "$locale" -f UTF-8 "$locales/$locale.UTF-8"
  fi
  echo "== file tests under $locale.UTF-8"
  LOCPATH=$locales LC_ALL=$locale.UTF-8 wine "$build/platform/platform_tests.exe" \
    --gtest_filter='FileNames*:AtomicFile*:SmallFile*:FileSystem*' --gtest_brief=1 </dev/null ||
    status=1
done
exit "$status"
