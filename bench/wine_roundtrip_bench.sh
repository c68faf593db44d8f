#!/usr/bin/env bash
# The round trip of bench/roundtrip_bench for the Windows program under Wine: kalmira.exe
# --headless with T1 SLAVE of orvane-sim (19200 baud) on COM9 of the build's own Wine prefix,
# one 'S' request at a time dropped at a random moment (written as request.tmp and renamed in),
# each timed from the rename to the status file's "1,1", with the change notifications and with
# KALMIRA_REQUEST_NOTICES=off. The status file is looked at every few milliseconds (a shell
# loop), so the figures carry that much more than the C++ benchmark's.
# Usage: bench/wine_roundtrip_bench.sh [--build-win DIR] [--build DIR] [--requests N]
set -euo pipefail
cd "$(dirname "$(readlink -f "$0")")/.."
win_build=build-win
linux_build=build
requests=20
while [ $# -gt 0 ]; do
  case "$1" in
    --build-win) win_build=$2; shift 2 ;;
    --build) linux_build=$2; shift 2 ;;
    --requests) requests=$2; shift 2 ;;
    *) echo "usage: $0 [--build-win DIR] [--build DIR] [--requests N]" >&2; exit 2 ;;
  esac
done
win_build=$(readlink -f "$win_build")
linux_build=$(readlink -f "$linux_build")
. tools/wine-env.sh "$win_build"

work="$win_build/roundtrip"
rm -rf "$work"
mkdir -p "$work"
sim_pid=""
kalmira_pid=""
stop_all() {
  # Ctrl+C ends kalmira.exe in order (Wine hands SIGINT over as one).
  if [ -n "$kalmira_pid" ]; then kill -INT "$kalmira_pid" 2>/dev/null && { wait "$kalmira_pid" || true; }; fi
  if [ -n "$sim_pid" ]; then kill -TERM "$sim_pid" 2>/dev/null && { wait "$sim_pid" || true; }; fi
  kalmira_pid=""
  sim_pid=""
  rm -f "$WINEPREFIX/dosdevices/com9"
  return 0
}
trap 'code=$?; set +e; stop_all; wine_stop; exit $code' EXIT
wine_start

now_ns() { date +%s%N; }
# The exchange's least time, as bench/roundtrip_bench counts it: frame (4 bytes), acknowledgment,
# 27-byte upload at 10 bits a byte, and the 120 ms of silence that end the upload.
least_ns=$(((4 + 1 + 27) * 10 * 1000000000 / 19200 + 120000000))

# measure on|off: the round trips in nanoseconds, one a line, into $work/on|off/trips.
measure() {
  local folder="$work/$1"
  mkdir -p "$folder"
  "$linux_build/orvane-sim" --link "$WINEPREFIX/dosdevices/com9" --term 1:slave --baud 19200 \
    >"$folder/sim.out" 2>&1 &
  sim_pid=$!
  wait_for 10 grep -q "line ready" "$folder/sim.out"
  cd "$folder"
  wine "$win_build/kalmira.exe" --ini kalmira.ini --set Adr1=1 --set Port1=COM9 \
    --set Pripojen1=1 --set PATH_data="$(winepath -w "$folder")" >/dev/null 2>&1
  local notices=()
  [ "$1" = off ] && notices=(KALMIRA_REQUEST_NOTICES=off)
  env "${notices[@]}" KALMIRA_INSTANCE=wine-roundtrip \
    wine "$win_build/kalmira.exe" --headless --ini kalmira.ini >kalmira.out 2>kalmira.err &
  kalmira_pid=$!
  wait_for 60 grep -q "TERM 1" errorlog.txt 2>/dev/null ||
    { echo "kalmira.exe did not start" >&2; cat kalmira.err >&2; exit 1; }
  sleep 1
  local i
  for ((i = 0; i < requests; i++)); do
    local ms=$((RANDOM % 1100))  # a random phase of the watcher's looks
    sleep "$((ms / 1000)).$(printf '%03d' $((ms % 1000)))"
    rm -f mavlon.sta
    printf 'S\r\n' >request.tmp
    local start
    start=$(now_ns)
    mv request.tmp request.cfg
    local limit=$((start + 30000000000))
    until [ "$(cat mavlon.sta 2>/dev/null)" = $'1,1\r' ]; do
      [ "$(now_ns)" -lt "$limit" ] || { echo "no status 1,1 within 30 s" >&2; exit 1; }
      sleep 0.002
    done
    echo $(($(now_ns) - start)) >>trips
  done
  stop_all
  cd - >/dev/null
}

summary() {
  sort -n | awk -v least="$least_ns" -v what="$1" '
    { t[NR] = $1 }
    END {
      median = NR % 2 ? t[(NR + 1) / 2] : (t[NR / 2] + t[NR / 2 + 1]) / 2
      printf "%s:\n  round trip median %.3f s = %.2f x least\n", what, median / 1e9, median / least
      printf "  round trip worst  %.3f s = %.2f x least\n", t[NR] / 1e9, t[NR] / least
    }'
}

printf "kalmira.exe under Wine, one 'S' request at a time to a SLAVE terminal at 19200 baud, %d requests:\n" \
  "$requests"
printf "  least time %.4f s\n" "$(awk -v n="$least_ns" 'BEGIN { print n / 1e9 }')"
measure on
summary "With the change notifications" <"$work/on/trips"
measure off
summary "Looks alone (notices off)" <"$work/off/trips"
