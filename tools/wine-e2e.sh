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


sim_pid=""
kalmira_pid=""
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
. tools/e2e-request.sh

# run KIND FOLDER LINK PROGRAM...: one program, start to orderly end, against a fresh line.
run() {
  local kind=$1 folder=$2 link=$3
  shift 3
  "$linux_build/orvane-sim" --link "$link" --term 1:slave --persons 3 >"$folder/sim.out" 2>&1 &
  sim_pid=$!
  wait_for 10 grep -q "line ready" "$folder/sim.out" ||
    { echo "wine-e2e.sh: orvane-sim did not start" >&2; cat "$folder/sim.out" >&2; exit 1; }
  (cd "$folder" && exec "$@" >"$folder/kalmira.out" 2>"$folder/kalmira.err") &
  kalmira_pid=$!
  if ! wait_for 60 grep -q "TERM 1" "$folder/errorlog.txt" 2>/dev/null; then
    echo "wine-e2e.sh: $kind kalmira did not start:" >&2
    cat "$folder/kalmira.err" >&2
    exit 1
  fi
  request >"$folder/request.tmp"
  mv "$folder/request.tmp" "$folder/request.cfg"
  wait_for 60 batch_reported "$folder" ||
    { echo "wine-e2e.sh: $kind kalmira did not answer the request" >&2; exit 1; }
  kill -INT "$kalmira_pid"
  local code=0
  wait "$kalmira_pid" || code=$?
  kalmira_pid=""
  kill -TERM "$sim_pid"
  wait "$sim_pid" || true
  sim_pid=""
  if [ "$code" -ne 0 ]; then
    echo "wine-e2e.sh: $kind kalmira ended with exit code $code" >&2
    cat "$folder/kalmira.err" >&2
    exit 1
  fi
  echo "$kind: done"
}

# The settings: T1 at address 1 on COM9, connected; the data folder is the run's folder. Each
# program writes its own file (the Windows one names the folder as Windows does).
settings() {
  "$@" --set Adr1=1 --set Port1=COM9 --set Pripojen1=1 --set PATH_data="$data" >/dev/null
}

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

# What cannot be the same: the log's times ("15/12/2026 10:31:02"), the terminal's clock in the
# status line, and the data folder as each system names it.
mask() {
  sed -E -e 's#[0-9]{2}/[0-9]{2}/[0-9]{4} [0-9]{2}:[0-9]{2}:[0-9]{2}#<time>#g' \
    -e 's#^S[0-9A-F]{14}#S<clock>#' -e "s#$(sed 's/[\\.]/\\&/g' <<<"$2")#<folder>#g" "$1"
}
status=0
for file in output.txt mavlon.sta errorlog.txt; do
  if cmp -s <(mask "$work/linux/$file" "$work/linux") <(mask "$work/windows/$file" "$data"); then
    echo "same: $file ($(wc -c <"$work/windows/$file") bytes)"
  else
    echo "DIFFERENT: $file" >&2
    diff <(mask "$work/linux/$file" "$work/linux" | od -c) \
      <(mask "$work/windows/$file" "$data" | od -c) | head -40 >&2 || true
    status=1
  fi
done
exit $status
