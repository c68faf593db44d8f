#!/usr/bin/env bash
# Kalmira at work with no hardware: two simulated terminals on one simulated RS-485 line, the
# program headless, one request file from "the other application", and what comes back.
set -euo pipefail

usage() {
  cat <<'EOF'
Usage: tools/demo.sh [--help]

Runs Kalmira end to end on this machine, without any terminal hardware:

  1. installs what a fresh Debian 12 machine lacks (the packages .ci/run installs: cmake,
     ninja-build, g++, GoogleTest ...; apt-get, with sudo when not root) and builds kalmira and
     orvane-sim into build/ (without the tests and benchmarks in a new build folder);
  2. starts orvane-sim: one simulated RS-485 line on a pseudo-terminal with two ORVANE
     terminals in SLAVE mode, T1 at bus address 1 and T2 at address 2, each holding 3 persons;
  3. writes a settings file build/demo/kalmira.ini (T1 and T2 connected on COM1, COM1 mapped
     to the simulated line, data folder build/demo) and starts
     "build/kalmira --headless --ini kalmira.ini" in build/demo;
  4. drops a request file as the other application would: TERM1, S (the terminal's status),
     three R records (person, card, meal rows, name) and P (upload every person);
  5. waits for the status file, shows output.txt, mavlon.sta and the error log, and stops both
     programs with SIGTERM.

Everything stays in build/demo/ (the line's capture file line-capture.txt shows every frame
that went over the wire). The single-instance lock of the demo lives there too, so a Kalmira
already running on this machine is left alone. Run it from any directory.
EOF
}

case "${1:-}" in
  -h | --help)
    usage
    exit 0
    ;;
  "") ;;
  *)
    echo "demo.sh: unknown argument '$1'" >&2
    usage >&2
    exit 2
    ;;
esac

cd "$(dirname "$(readlink -f "$0")")/.."
root=$(pwd)

say() { printf '\n== %s\n' "$*"; }

# Waits up to $1 seconds for the command that follows to succeed.
wait_for() {
  local seconds=$1
  shift
  local tries=$((seconds * 10))
  while ! "$@"; do
    tries=$((tries - 1))
    ((tries > 0)) || return 1
    sleep 0.1
  done
}

# ---- 1. packages and build (the same list and logic as .ci/run) ---------------------------
# The list is read from .ci/run, the single source of set-up, so the two never drift apart.
packages=()
eval "$(grep -m1 '^packages=(' .ci/run || true)"
((${#packages[@]})) || packages=(cmake ninja-build g++ libgtest-dev libgmock-dev)
tools/install-packages.sh "${packages[@]}"

# Only what the demo runs: the tests and benchmarks stay out of a first build (a build folder
# that already exists keeps its own choice).
say "building kalmira and orvane-sim"
if [ -f build/CMakeCache.txt ]; then
  cmake -S . -B build -G Ninja >/dev/null
else
  cmake -S . -B build -G Ninja -DKALMIRA_TESTS=OFF >/dev/null
fi
cmake --build build --target kalmira orvane-sim

demo="$root/build/demo"
rm -rf "$demo"
mkdir -p "$demo/runtime"
chmod 700 "$demo/runtime"

sim_pid=""
kalmira_pid=""
cleanup() {
  # Only what this script started, and only when it still runs (an error part-way).
  if [ -n "$kalmira_pid" ] && kill -0 "$kalmira_pid" 2>/dev/null; then
    kill -TERM "$kalmira_pid" 2>/dev/null || true
    wait "$kalmira_pid" 2>/dev/null || true
  fi
  if [ -n "$sim_pid" ] && kill -0 "$sim_pid" 2>/dev/null; then
    kill -TERM "$sim_pid" 2>/dev/null || true
    wait "$sim_pid" 2>/dev/null || true
  fi
}
trap cleanup EXIT

# ---- 2. the simulated line ------------------------------------------------------------------
say "starting orvane-sim: T1 SLAVE at address 1, T2 SLAVE at address 2, 3 persons each"
build/orvane-sim --link "$demo/line" --term 1:slave --term 2:slave --persons 3 \
  --capture "$demo/line-capture.txt" >"$demo/orvane-sim.out" 2>&1 &
sim_pid=$!
if ! wait_for 5 grep -q "line ready" "$demo/orvane-sim.out"; then
  echo "demo.sh: orvane-sim did not start:" >&2
  cat "$demo/orvane-sim.out" >&2
  exit 1
fi
cat "$demo/orvane-sim.out"

# ---- 3. settings and the program -----------------------------------------------------------
# The 68-byte settings record: the program's defaults with T2 (bytes 3-5: address 2, COM1,
# connected) added beside T1.
defaults=01000100000000000000000004000000C40900000400000006000000010001726571756573742E636667000000006F75747075742E747874000000000000000114000000
record="010001020001${defaults:12}"
printf '[Konfigurace]\r\nCfg_binary=%s\r\nPATH_data=%s\r\n[Porty]\r\nCOM1=%s\r\n' \
  "$record" "$demo" "$demo/line" >"$demo/kalmira.ini"

say "starting build/kalmira --headless --ini kalmira.ini (in build/demo)"
(cd "$demo" && XDG_RUNTIME_DIR="$demo/runtime" KALMIRA_INSTANCE=demo exec "$root/build/kalmira" --headless \
  --ini kalmira.ini >"$demo/kalmira.out" 2>"$demo/kalmira.err") &
kalmira_pid=$!
# Start-up ends with one log line per connected terminal.
if ! wait_for 15 grep -q "TERM 2" "$demo/errorlog.txt" 2>/dev/null; then
  echo "demo.sh: kalmira did not finish its start-up:" >&2
  cat "$demo/kalmira.err" >&2
  exit 1
fi

# ---- 4. the request ------------------------------------------------------------------------
# R records: "R", person number (4 digits), card (8 hex digits), flags, 14 main meal codes,
# 14 breakfast codes, 14 dinner codes (entries 1 to 14 of the month), 14 characters of name.
record_line() {
  printf 'R%s%s0%s%s%s%-14s' "$1" "$2" "$3" "$4" "$5" "$6"
}
{
  printf 'TERM1\r\n'
  printf 'S\r\n'
  # Quoted: '*' is the "no meal" code, not a file pattern.
  printf '%s\r\n' "$(record_line 0010 0000A1B2 '11111001111100' '0*0*0*00*0*0*0' 'A*A*A*AA*A*A*A' 'NOVAK JAN')"
  printf '%s\r\n' "$(record_line 0011 0000C3D4 '11111111111111' '00000000000000' '**************' 'DVORAKOVA EVA')"
  printf '%s\r\n' "$(record_line 0012 0000E5F6 '1A1A1A1A1A1A1A' '1*1*1*1*1*1*1*' '2B2B2B2B2B2B2B' 'SVOBODA PETR')"
  printf 'P\r\n'
} >"$demo/request.tmp"
say "request file (renamed into place as the other application does):"
tr -d '\r' <"$demo/request.tmp"
mv "$demo/request.tmp" "$demo/request.cfg"

# The TERM line reports 1,0 at once; the batch's own report is the second status line.
batch_reported() {
  local reports
  reports=$(grep -acE ' - -?[0-9]+,-?[0-9]+'$'\r''?$' "$demo/errorlog.txt" || true)
  [ "$reports" -ge 2 ]
}
if ! wait_for 30 batch_reported; then
  echo "demo.sh: no answer to the request within 30 s" >&2
  exit 1
fi

# ---- 5. what came back ---------------------------------------------------------------------
show_cp1250() {
  if command -v iconv >/dev/null; then
    iconv -f CP1250 -t UTF-8 "$1" | tr -d '\r'
  else
    tr -d '\r' <"$1"
  fi
}
say "output.txt (one line per record: the status record of S, then the persons of P)"
show_cp1250 "$demo/output.txt"
say "mavlon.sta (commands accepted, records in the last upload)"
tr -d '\r' <"$demo/mavlon.sta"

say "stopping kalmira (SIGTERM) and orvane-sim"
kill -TERM "$kalmira_pid"
code=0
wait "$kalmira_pid" || code=$?
kalmira_pid=""
kill -TERM "$sim_pid"
wait "$sim_pid" || true
sim_pid=""

say "errorlog.txt"
show_cp1250 "$demo/errorlog.txt"
if [ "$code" -ne 0 ]; then
  echo "demo.sh: kalmira ended with exit code $code" >&2
  exit 1
fi
say "done; the files are in build/demo/"
