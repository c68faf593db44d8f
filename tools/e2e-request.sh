# Sourced by the end-to-end scripts that compare the Windows program with the Linux one, after
# tools/wine-env.sh (wait_for) and with linux_build set: the request they both run (TERM1, S,
# three record commands, P), how a program is run against a simulated line, and how the files
# it wrote are compared with the Linux program's.
e2e_name=$(basename "$0")
sim_pid=""
kalmira_pid=""

request() {
  record_line() { printf 'R%s%s0%s%s%s%-14s' "$1" "$2" "$3" "$4" "$5" "$6"; }
  printf 'TERM1\r\nS\r\n'
  printf '%s\r\n' "$(record_line 0010 0000A1B2 '11111001111100' '0*0*0*00*0*0*0' 'A*A*A*AA*A*A*A' 'NOVAK JAN')"
  printf '%s\r\n' "$(record_line 0011 0000C3D4 '11111111111111' '00000000000000' '**************' 'DVORAKOVA EVA')"
  printf '%s\r\n' "$(record_line 0012 0000E5F6 '1A1A1A1A1A1A1A' '1*1*1*1*1*1*1*' '2B2B2B2B2B2B2B' 'SVOBODA PETR')"
  printf 'P\r\n'
}

# How many status reports the log in FOLDER holds.
status_reports() {
  grep -acE ' - -?[0-9]+,-?[0-9]+'$'\r''?$' "$1/errorlog.txt" 2>/dev/null || true
}

# batch_reported FOLDER [N]: the log holds N status reports (2: the TERM line reports 1,0 at
# once; the batch's own report is the second).
batch_reported() {
  [ "$(status_reports "$1")" -ge "${2:-2}" ]
}

# The settings: T1 at address 1 on COM9, connected; the data folder is $data. Each program
# writes its own file (the Windows one names the folder as Windows does).
settings() {
  "$@" --set Adr1=1 --set Port1=COM9 --set Pripojen1=1 --set PATH_data="$data" >/dev/null
}

# start_sim FOLDER LINK: orvane-sim (one SLAVE terminal at address 1 holding 3 persons) on the
# pty LINK, once its line is ready.
start_sim() {
  "$linux_build/orvane-sim" --link "$2" --term 1:slave --persons 3 >"$1/sim.out" 2>&1 &
  sim_pid=$!
  wait_for 10 grep -q "line ready" "$1/sim.out" ||
    { echo "$e2e_name: orvane-sim did not start" >&2; cat "$1/sim.out" >&2; exit 1; }
}

# start_kalmira KIND FOLDER PROGRAM...: the program in FOLDER, once it has logged its terminal.
start_kalmira() {
  local kind=$1 folder=$2
  shift 2
  (cd "$folder" && exec "$@" >"$folder/kalmira.out" 2>"$folder/kalmira.err") &
  kalmira_pid=$!
  if ! wait_for 60 grep -q "TERM 1" "$folder/errorlog.txt" 2>/dev/null; then
    echo "$e2e_name: $kind kalmira did not start:" >&2
    cat "$folder/kalmira.err" >&2
    exit 1
  fi
}

# ask KIND FOLDER [N]: drops the request into FOLDER and waits for the log's Nth status report.
ask() {
  request >"$2/request.tmp"
  mv "$2/request.tmp" "$2/request.cfg"
  wait_for 60 batch_reported "$2" "${3:-2}" ||
    { echo "$e2e_name: $1 kalmira did not answer the request" >&2; exit 1; }
}

# What serves the line between orvane-sim and the program (the network run puts ser2net there):
# nothing by default. line_served FOLDER LINK comes once the simulated line is ready,
# line_unserved once the program has ended.
line_served() { :; }
line_unserved() { :; }

# run KIND FOLDER LINK PROGRAM...: one program, start to orderly end (Ctrl+C, exit code 0),
# against a fresh line.
run() {
  local kind=$1 folder=$2 link=$3
  shift 3
  start_sim "$folder" "$link"
  line_served "$folder" "$link"
  start_kalmira "$kind" "$folder" "$@"
  ask "$kind" "$folder"
  kill -INT "$kalmira_pid"
  local code=0
  wait "$kalmira_pid" || code=$?
  kalmira_pid=""
  line_unserved
  kill -TERM "$sim_pid"
  wait "$sim_pid" || true
  sim_pid=""
  if [ "$code" -ne 0 ]; then
    echo "$e2e_name: $kind kalmira ended with exit code $code" >&2
    cat "$folder/kalmira.err" >&2
    exit 1
  fi
  echo "$kind: done"
}

# What cannot be the same: the log's times ("15/12/2026 10:31:02"), the terminal's clock in the
# status line, and the data folder as each system names it.
mask() {
  sed -E -e 's#[0-9]{2}/[0-9]{2}/[0-9]{4} [0-9]{2}:[0-9]{2}:[0-9]{2}#<time>#g' \
    -e 's#^S[0-9A-F]{14}#S<clock>#' -e "s#$(sed 's/[\\.]/\\&/g' <<<"$2")#<folder>#g" "$1"
}

# compare LINUX_FOLDER FOLDER DATA [FILE...]: FOLDER's files (output.txt, mavlon.sta and
# errorlog.txt unless named), written with the data folder named DATA, against the Linux run's.
compare() {
  local linux=$1 folder=$2 data=$3 same=0
  shift 3
  (($#)) || set -- output.txt mavlon.sta errorlog.txt
  for file in "$@"; do
    if cmp -s <(mask "$linux/$file" "$linux") <(mask "$folder/$file" "$data"); then
      echo "same: $file ($(wc -c <"$folder/$file") bytes)"
    else
      echo "DIFFERENT: $file" >&2
      diff <(mask "$linux/$file" "$linux" | od -c) <(mask "$folder/$file" "$data" | od -c) |
        head -40 >&2 || true
      same=1
    fi
  done
  return $same
}
