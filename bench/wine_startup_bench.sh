#!/usr/bin/env bash
# The Windows program's start-up under Wine against the least a window program does, and its
# memory once started. Prints figures; it is no test and passes or fails nothing.
set -euo pipefail

usage() {
  cat <<'EOF'
Usage: bench/wine_startup_bench.sh [--build-win DIR] [--build DIR] [--work DIR] [--runs N] [--help]

Measures, in one run on one virtual display (Xvfb) and one Wine prefix with a virtual desktop
and its notification area:

  1. the start-up of kalmira.exe (a stripped copy, as the package has it), windowed, from
     starting "wine kalmira.exe" to its line "tray ready" (KALMIRA_TRAY_READY=1: the window
     exists and the tray icon is shown), T1 connected on COM1 to orvane-sim;
  2. the same for hello_window.exe (bench/wine/hello_window.cpp, compiled here with the same
     MinGW-w64 compiler, static): a window created and shown, then "ready";
  3. the ratio of the medians (target: kalmira.exe at most 1.5 times the bare window);
  4. the memory of each once started (kalmira.exe after its first rounds on the line): RssAnon
     and VmRSS of the Linux process that runs it, medians over the runs.

The two are started alternately, N times each (default 10) after one start of each that is
not counted; the wineserver runs for the whole bench, so every start is a warm one.
kalmira.exe comes from --build-win (default build-win/), orvane-sim from --build (default
build/); neither is built here. The work folder (--work, default <build-win>/startup-bench)
keeps its Wine prefix between runs.
EOF
}

cd "$(dirname "$(readlink -f "$0")")/.."
root=$(pwd)
win_build="$root/build-win"
linux_build="$root/build"
work=""
runs=10
while (($#)); do
  case "$1" in
    -h | --help)
      usage
      exit 0
      ;;
    --build-win | --build | --work | --runs)
      if (($# < 2)); then
        echo "wine_startup_bench.sh: $1 needs a value" >&2
        exit 2
      fi
      case "$1" in
        --build-win) win_build=$(readlink -f "$2") ;;
        --build) linux_build=$(readlink -f "$2") ;;
        --work) work=$(readlink -m "$2") ;;
        --runs) runs=$2 ;;
      esac
      shift 2
      ;;
    *)
      echo "wine_startup_bench.sh: unknown argument '$1'" >&2
      usage >&2
      exit 2
      ;;
  esac
done
work=${work:-$win_build/startup-bench}
if ! [[ "$runs" =~ ^[1-9][0-9]*$ ]]; then
  echo "wine_startup_bench.sh: --runs needs a whole number above 0" >&2
  exit 2
fi
for file in "$win_build/kalmira.exe" "$linux_build/orvane-sim"; do
  if [ ! -f "$file" ]; then
    echo "wine_startup_bench.sh: $file is missing; build it first (see README.md)" >&2
    exit 1
  fi
done


tools/install-packages.sh xvfb
mkdir -p "$work"
hello="$work/hello_window.exe"
if [ ! -f "$hello" ] || [ bench/wine/hello_window.cpp -nt "$hello" ]; then
  x86_64-w64-mingw32-g++-posix -std=c++20 -O2 -static -DUNICODE -D_UNICODE \
    bench/wine/hello_window.cpp -o "$hello" -luser32 -lgdi32
fi

. tools/wine-env.sh "$work"
unset DISPLAY
sim_pid=""
program_pid=""
# Ends the program of this run: Ctrl+C first (kalmira.exe ends in order), then for good.
end_program() {
  [ -n "$program_pid" ] || return 0
  kill -INT "$program_pid" 2>/dev/null || true
  for _ in $(seq 50); do kill -0 "$program_pid" 2>/dev/null || break; sleep 0.1; done
  kill -KILL "$program_pid" 2>/dev/null || true
  wait "$program_pid" 2>/dev/null || true
  program_pid=""
}
# shellcheck disable=SC2317  # run by the EXIT trap, which shellcheck does not follow
cleanup() {
  local code=$?
  end_program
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
wine_start
wine_desktop 1024x768

run="$work/run"
rm -rf "$run"
mkdir -p "$run"
# Stripped, as the package ships it: Wine reads a program's sections into private memory, the
# debug info (nine tenths of the build's file) included, which would count in both figures.
x86_64-w64-mingw32-strip -o "$run/kalmira.exe" "$win_build/kalmira.exe"
cp "$hello" "$run/hello_window.exe"
rm -f "$WINEPREFIX/dosdevices/com1"
"$linux_build/orvane-sim" --link "$WINEPREFIX/dosdevices/com1" --term 1:slave \
  >"$run/orvane-sim.out" 2>&1 &
sim_pid=$!
if ! wait_for 10 grep -q "line ready" "$run/orvane-sim.out"; then
  echo "wine_startup_bench.sh: orvane-sim did not start:" >&2
  cat "$run/orvane-sim.out" >&2
  exit 1
fi
cd "$run"
wine kalmira.exe --ini kalmira.ini --set Adr1=1 --set Port1=COM1 --set Pripojen1=1 \
  --set PATH_data="$(winepath -w "$run")" </dev/null >/dev/null 2>&1

# The memory once started: the program has read its settings, opened its port and gone round
# the line a few times.
settle=2

# start PROGRAM LINE: starts one program, waits for its LINE on stdout; sets started_ms, and
# rss_kb and anon_kb after the settling time. Wine runs the Windows process as the Linux
# process it starts (the exec keeps the pid), so its /proc entry is the program's.
start() {
  local program=$1 line=$2 begin end got=""
  begin=$EPOCHREALTIME
  coproc PROGRAM { KALMIRA_TRAY_READY=1 exec wine "$program" --ini kalmira.ini 2>>"$run/stderr"; }
  # shellcheck disable=SC2153  # PROGRAM_PID is set by coproc
  program_pid=$PROGRAM_PID
  while read -r -t 60 got <&"${PROGRAM[0]}"; do
    got=${got%$'\r'}
    [ "$got" = "$line" ] && break
  done
  end=$EPOCHREALTIME
  if [ "$got" != "$line" ]; then
    echo "wine_startup_bench.sh: $program did not say \"$line\":" >&2
    tail -n 5 "$run/stderr" >&2
    exit 1
  fi
  started_ms=$(awk -v b="$begin" -v e="$end" 'BEGIN { printf "%.1f", (e - b) * 1000 }')
  sleep "$settle"
  rss_kb=$(awk '/^VmRSS:/ { print $2 }' "/proc/$program_pid/status")
  anon_kb=$(awk '/^RssAnon:/ { print $2 }' "/proc/$program_pid/status")
  end_program
}

median() { sort -n | awk '{ v[NR] = $1 } END { printf "%.1f", NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
lowest() { sort -n | head -n1; }
highest() { sort -n | tail -n1; }

: >"$run/kalmira.ms"
: >"$run/hello.ms"
: >"$run/kalmira.mem"
: >"$run/hello.mem"
echo "warming up (one start of each, not counted)"
start hello_window.exe ready
start kalmira.exe "tray ready"
for ((i = 1; i <= runs; i++)); do
  start hello_window.exe ready
  echo "$started_ms" >>"$run/hello.ms"
  echo "$rss_kb $anon_kb" >>"$run/hello.mem"
  hello_ms=$started_ms
  start kalmira.exe "tray ready"
  echo "$started_ms" >>"$run/kalmira.ms"
  echo "$rss_kb $anon_kb" >>"$run/kalmira.mem"
  printf 'run %2d: hello_window.exe %7.1f ms, kalmira.exe %7.1f ms\n' "$i" "$hello_ms" "$started_ms"
done

hello_median=$(median <"$run/hello.ms")
kalmira_median=$(median <"$run/kalmira.ms")
ratio=$(awk -v k="$kalmira_median" -v h="$hello_median" 'BEGIN { printf "%.2f", k / h }')
mb() { awk -v kb="$1" 'BEGIN { printf "%.1f", kb / 1024 }'; }
echo
echo "start-up under Wine to the window shown, $runs runs each (median, fastest, slowest):"
printf '  hello_window.exe  %7.1f ms  (%s .. %s)\n' "$hello_median" "$(lowest <"$run/hello.ms")" \
  "$(highest <"$run/hello.ms")"
printf '  kalmira.exe       %7.1f ms  (%s .. %s) to "tray ready"\n' "$kalmira_median" \
  "$(lowest <"$run/kalmira.ms")" "$(highest <"$run/kalmira.ms")"
echo "  ratio             $ratio  (target: at most 1.50)"
echo
echo "memory ${settle} s after the start-up (medians; RssAnon: private, VmRSS: with Wine's shared files):"
printf '  hello_window.exe  RssAnon %6s MB  VmRSS %6s MB\n' \
  "$(mb "$(awk '{ print $2 }' "$run/hello.mem" | median)")" \
  "$(mb "$(awk '{ print $1 }' "$run/hello.mem" | median)")"
printf '  kalmira.exe       RssAnon %6s MB  VmRSS %6s MB\n' \
  "$(mb "$(awk '{ print $2 }' "$run/kalmira.mem" | median)")" \
  "$(mb "$(awk '{ print $1 }' "$run/kalmira.mem" | median)")"
