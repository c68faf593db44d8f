#!/usr/bin/env bash
# The Windows program against the Linux one. Each, headless, gets a simulated line of its own
# (orvane-sim, one SLAVE terminal at address 1 holding 3 persons, no parity) on COM9 and the
# same request file: TERM1, S, three R records, P. Their output.txt, mavlon.sta and
# errorlog.txt must be the same, byte for byte, once what cannot be the same is masked: the
# times of the log lines and of the terminal's clock in the status record, and the folder.
# The Windows program runs under Wine with COM9 of the build's own Wine prefix mapped to its
# line, and is stopped with Ctrl+C (SIGINT, which Wine hands to the program as Ctrl+C).
# Usage: tools/wine-e2e.sh [LINUX_BUILD] [WINDOWS_BUILD]
set -euo pipefail
cd "$(dirname "$(readlink -f "$0")")/.."
root=$(pwd)
linux_build=$(readlink -f "${1:-build}")
win_build=$(readlink -f "${2:-build-win}")
. tools/wine-env.sh "$win_build"

work="$win_build/e2e"
rm -rf "$work"
mkdir -p "$work/linux/runtime" "$work/windows"
chmod 700 "$work/linux/runtime"

. tools/e2e-request.sh
stop_all() {
  for pid in $kalmira_pid $sim_pid; do
    kill -TERM "$pid" 2>/dev/null && wait "$pid" 2>/dev/null
  done
  kalmira_pid=""
  sim_pid=""
  rm -f "$WINEPREFIX/dosdevices/com9"
}
# The run's own exit code, whatever the clean-up's commands answer.
trap 'code=$?; set +e; stop_all; wine_stop; exit $code' EXIT
wine_start

cd "$work/linux"
data="$work/linux"
settings "$linux_build/kalmira" --ini kalmira.ini
printf '[Porty]\r\nCOM9=%s\r\n' "$work/linux/line" >>kalmira.ini
run linux "$work/linux" "$work/linux/line" \
  env XDG_RUNTIME_DIR="$work/linux/runtime" KALMIRA_INSTANCE=wine-e2e \
  "$linux_build/kalmira" --headless --ini kalmira.ini

cd "$work/windows"
data=$(winepath -w "$work/windows")
settings wine "$win_build/kalmira.exe" --ini kalmira.ini
run windows "$work/windows" "$WINEPREFIX/dosdevices/com9" \
  env KALMIRA_INSTANCE=wine-e2e wine "$win_build/kalmira.exe" --headless --ini kalmira.ini

compare "$work/linux" "$work/windows" "$data"
