#!/usr/bin/env bash
# The Windows program killed in the middle of a request, as a power cut or the task manager's
# "End task" ends it, and started again: the request it had taken must get its final status
# from what it recorded (the log says it was interrupted, output.txt holds the report lines it
# had made, mavlon.sta a whole status), and not one of its commands may go to the line again.
# kalmira.exe runs headless under Wine against orvane-sim on COM9 of the build's Wine prefix;
# the kill is SIGKILL to the process Wine runs it in, which the program cannot see coming.
# Usage: tools/wine-kill-test.sh [LINUX_BUILD] [WINDOWS_BUILD]
set -euo pipefail
cd "$(dirname "$(readlink -f "$0")")/.."
linux_build=$(readlink -f "${1:-build}")
win_build=$(readlink -f "${2:-build-win}")
. tools/wine-env.sh "$win_build"

work="$win_build/kill-test"
rm -rf "$work"
mkdir -p "$work"
cd "$work"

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
trap 'code=$?; set +e; stop_all; wine_stop; exit $code' EXIT
fail() {
  echo "wine-kill-test.sh: $*" >&2
  for f in errorlog.txt kalmira.err; do [ -f "$f" ] && { echo "-- $f" >&2; cat -v "$f" >&2; }; done
  exit 1
}
wine_start

"$linux_build/orvane-sim" --link "$WINEPREFIX/dosdevices/com9" --term 1:slave --persons 3 \
  --capture "$work/capture.txt" >sim.out 2>&1 &
sim_pid=$!
wait_for 10 grep -q "line ready" sim.out || fail "orvane-sim did not start"

wine "$win_build/kalmira.exe" --ini kalmira.ini --set Adr1=1 --set Port1=COM9 --set Pripojen1=1 \
  --set PATH_data="$(winepath -w "$work")" >/dev/null

start_kalmira() {
  KALMIRA_INSTANCE=wine-kill-test wine "$win_build/kalmira.exe" --headless --ini kalmira.ini \
    >>kalmira.out 2>>kalmira.err &
  kalmira_pid=$!
}
# Start-up is over when the log has as many terminal lines as starts.
started() {
  local lines
  lines=$(grep -ac "TERM 1" errorlog.txt 2>/dev/null || true)
  [ "${lines:-0}" -ge "$1" ]
}
# The status queries the simulated terminal has taken: whole, acknowledged 'S' frames.
status_queries() { grep -c " ack .* -- 'S'" capture.txt || true; }
queries_at_least() { [ "$(status_queries)" -ge "$1" ]; }

start_kalmira
wait_for 60 started 1 || fail "kalmira.exe did not start"

# TERM1 and twenty status queries (the TERM line is no command): about five seconds of line work.
{
  printf 'TERM1\r\n'
  for _ in $(seq 20); do printf 'S\r\n'; done
} >request.tmp
mv request.tmp request.cfg
wait_for 30 test -f request.cfg.in-hand || fail "the request was not taken"
wait_for 30 queries_at_least 3 || fail "the batch did not start"
kill -KILL "$kalmira_pid"
wait "$kalmira_pid" 2>/dev/null || true
kalmira_pid=""
sent_before=$(status_queries)
[ -f request.cfg.in-hand ] || fail "the kill left no record of the request in hand"
((sent_before < 20)) || fail "the batch had ended before the kill"

start_kalmira
wait_for 60 started 2 || fail "kalmira.exe did not start again"
wait_for 30 test ! -f request.cfg.in-hand || fail "the record of the request was not finished"
sleep 1 # a command sent again would reach the line now

# "Požadavek přerušen (program ukončen) po D z N příkazů; výsledků L" in CP1250.
line=$(grep -a "(program ukon" errorlog.txt | tr -d '\r' | iconv -f CP1250 -t UTF-8) ||
  fail "no log line for the interrupted request"
read -r done_count total results < <(sed -E 's/.* po ([0-9]+) z ([0-9]+) .* ([0-9]+)$/\1 \2 \3/' <<<"$line")
status=$(tr -d '\r' <mavlon.sta)
sent_after=$(status_queries)
lines=$(grep -c $'\r$' output.txt || true)
echo "killed after $sent_before status queries; restart: '${line#*- }'; mavlon.sta $status;" \
  "output.txt $lines lines; status queries on the line after the restart: $((sent_after - sent_before))"
((sent_after == sent_before)) || fail "commands of the interrupted request went to the line again"
((total == 20)) || fail "the log counts $total commands, not 20"
[[ "$status" =~ ^[0-9]+,[0-9]+$ ]] || fail "mavlon.sta is no whole status: '$status'"
((${status%,*} == done_count)) || fail "mavlon.sta $status does not count the $done_count commands done"
((lines >= results && results >= 1)) ||
  fail "output.txt has $lines lines; the log counts $results results"
echo "wine-kill-test.sh: passed"
