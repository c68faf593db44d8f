#!/usr/bin/env bash
# The Windows program on a line reached over the network (Winsock), against the Linux program on
# the local line. The Linux program, headless, gets a simulated line (orvane-sim, one SLAVE
# terminal at address 1 holding 3 persons) on COM9; the Windows program, under Wine, gets the
# same kind of line served by ser2net on the loop-back address, once as socket:// (raw TCP)
# and once as rfc2217:// (Telnet COM Port Control), named by COM9 of [Porty]. Each gets the same
# request file: TERM1, S, three R records, P. Their output.txt, mavlon.sta and errorlog.txt must
# be the same, byte for byte, once the times, the terminal's clock and the folder are masked.
# Usage: tools/wine-network-e2e.sh [LINUX_BUILD] [WINDOWS_BUILD]
set -euo pipefail
cd "$(dirname "$(readlink -f "$0")")/.."
root=$(pwd)
linux_build=$(readlink -f "${1:-build}")
win_build=$(readlink -f "${2:-build-win}")
. tools/wine-env.sh "$win_build"

work="$win_build/network-e2e"
rm -rf "$work"
mkdir -p "$work/linux/runtime" "$work/socket" "$work/rfc2217"
chmod 700 "$work/linux/runtime"


command -v ser2net >/dev/null || [ -x /usr/sbin/ser2net ] ||
  { echo "wine-network-e2e.sh: ser2net is not installed" >&2; exit 1; }
PATH=$PATH:/usr/sbin

sim_pid=""
kalmira_pid=""
server_pid=""
stop_all() {
  for pid in $kalmira_pid $server_pid $sim_pid; do
    kill -TERM "$pid" 2>/dev/null && wait "$pid" 2>/dev/null
  done
  kalmira_pid=""
  server_pid=""
  sim_pid=""
}

# A free TCP port of the loop-back address.
free_port() {
  python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'
}
# Whether ser2net listens on loop-back PORT, read from the kernel's socket table: a look by
# connecting would have it open the line's device, and the program's own connection could then
# find the device still in use.
listening() {
  awk -v want="$(printf '0100007F:%04X' "$1")" '$2 == want && $4 == "0A" {found = 1}
    END {exit !found}' /proc/net/tcp
}
# The run's own exit code, whatever the clean-up's commands answer.
trap 'code=$?; set +e; stop_all; wine_stop; exit $code' EXIT
wine_start
. tools/e2e-request.sh

# ser2net_config ACCEPTER PORT DEVICE: ser2net serving DEVICE on loop-back PORT, set up as the
# docs tell a converter to be.
ser2net_config() {
  printf 'connection: &line\n  accepter: %s,127.0.0.1,%s\n  connector: serialdev,%s,19200n81,local\n  options:\n    kickolduser: true\n    chardelay: false\n' \
    "$1" "$2" "$3"
}

# start_ser2net FOLDER PORT: ser2net with FOLDER's configuration, once it listens on PORT.
start_ser2net() {
  ser2net -n -u -c "$1/ser2net.yaml" -P "$1/ser2net.pid" >>"$1/ser2net.out" 2>&1 &
  server_pid=$!
  wait_for 10 listening "$2" ||
    { echo "wine-network-e2e.sh: ser2net did not start" >&2; cat "$1/ser2net.out" >&2; exit 1; }
}

# run KIND FOLDER LINK ACCEPTER PORT COMMAND...: ACCEPTER "-" for the local line, else ser2net's
# accepter (tcp or telnet(rfc2217)) on PORT serves the line.
run() {
  local kind=$1 folder=$2 link=$3 accepter=$4 port=$5
  shift 5
  "$linux_build/orvane-sim" --link "$link" --term 1:slave --persons 3 >"$folder/sim.out" 2>&1 &
  sim_pid=$!
  wait_for 10 grep -q "line ready" "$folder/sim.out" ||
    { echo "wine-network-e2e.sh: orvane-sim did not start" >&2; cat "$folder/sim.out" >&2; exit 1; }
  if [ "$accepter" != "-" ]; then
    ser2net_config "$accepter" "$port" "$link" >"$folder/ser2net.yaml"
    start_ser2net "$folder" "$port"
  fi
  (cd "$folder" && exec "$@" >"$folder/kalmira.out" 2>"$folder/kalmira.err") &
  kalmira_pid=$!
  if ! wait_for 60 grep -q "TERM 1" "$folder/errorlog.txt" 2>/dev/null; then
    echo "wine-network-e2e.sh: $kind kalmira did not start:" >&2
    cat "$folder/kalmira.err" >&2
    exit 1
  fi
  request >"$folder/request.tmp"
  mv "$folder/request.tmp" "$folder/request.cfg"
  wait_for 60 batch_reported "$folder" ||
    { echo "wine-network-e2e.sh: $kind kalmira did not answer the request" >&2; exit 1; }
  kill -INT "$kalmira_pid"
  local code=0
  wait "$kalmira_pid" || code=$?
  kalmira_pid=""
  if [ -n "$server_pid" ]; then
    kill -TERM "$server_pid"
    wait "$server_pid" || true
    server_pid=""
  fi
  kill -TERM "$sim_pid"
  wait "$sim_pid" || true
  sim_pid=""
  if [ "$code" -ne 0 ]; then
    echo "wine-network-e2e.sh: $kind kalmira ended with exit code $code" >&2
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

# What cannot be the same: the log's times ("15/12/2026 10:31:02"), the terminal's clock in the
# status line, and the data folder as each system names it.
mask() {
  sed -E -e 's#[0-9]{2}/[0-9]{2}/[0-9]{4} [0-9]{2}:[0-9]{2}:[0-9]{2}#<time>#g' \
    -e 's#^S[0-9A-F]{14}#S<clock>#' -e "s#$(sed 's/[\\.]/\\&/g' <<<"$2")#<folder>#g" "$1"
}

# compare FOLDER DATA: the Windows run's files against the Linux run's.
compare() {
  local folder=$1 data=$2 same=0
  for file in output.txt mavlon.sta errorlog.txt; do
    if cmp -s <(mask "$work/linux/$file" "$work/linux") <(mask "$folder/$file" "$data"); then
      echo "same: $file ($(wc -c <"$folder/$file") bytes)"
    else
      echo "DIFFERENT: $file" >&2
      diff <(mask "$work/linux/$file" "$work/linux" | od -c) \
        <(mask "$folder/$file" "$data" | od -c) | head -40 >&2 || true
      same=1
    fi
  done
  return $same
}

cd "$work/linux"
data="$work/linux"
settings "$linux_build/kalmira" --ini kalmira.ini
printf '[Porty]\r\nCOM9=%s\r\n' "$work/linux/line" >>kalmira.ini
run linux "$work/linux" "$work/linux/line" - 0 \
  env XDG_RUNTIME_DIR="$work/linux/runtime" KALMIRA_INSTANCE=wine-network-e2e \
  "$linux_build/kalmira" --headless --ini kalmira.ini

status=0
for scheme in socket rfc2217; do
  cd "$work/$scheme"
  data=$(winepath -w "$work/$scheme")
  port=$(free_port)
  settings wine "$win_build/kalmira.exe" --ini kalmira.ini
  wine "$win_build/kalmira.exe" --ini kalmira.ini --set COM9="$scheme://127.0.0.1:$port" >/dev/null
  accepter="tcp(nodelay)"
  [ "$scheme" = rfc2217 ] && accepter="telnet(rfc2217),tcp(nodelay)"
  run "windows $scheme://" "$work/$scheme" "$work/$scheme/line" "$accepter" "$port" \
    env KALMIRA_INSTANCE=wine-network-e2e wine "$win_build/kalmira.exe" --headless --ini kalmira.ini
  compare "$work/$scheme" "$data" || status=1
done

# The converter away when the Windows program starts, then started, then restarted between two
# requests: each request once it is back gives the Linux run's output and status, and Kalmira is
# never restarted.
folder="$work/comes-back"
mkdir -p "$folder"
cd "$folder"
data=$(winepath -w "$folder")
port=$(free_port)
settings wine "$win_build/kalmira.exe" --ini kalmira.ini
wine "$win_build/kalmira.exe" --ini kalmira.ini --set COM9="socket://127.0.0.1:$port" >/dev/null
ser2net_config "tcp(nodelay)" "$port" "$folder/line" >"$folder/ser2net.yaml"
# ask N: drops the request and waits for the log's Nth status report; the files must be the
# Linux run's.
ask() {
  request >"$folder/request.tmp"
  mv "$folder/request.tmp" "$folder/request.cfg"
  wait_for 60 batch_reported "$folder" "$1" ||
    { echo "wine-network-e2e.sh: the request after the converter came back was not answered" >&2
      exit 1; }
  for file in output.txt mavlon.sta; do
    if cmp -s <(mask "$work/linux/$file" "$work/linux") <(mask "$folder/$file" "$data"); then
      echo "comes back, request $(($1 / 2)): same $file"
    else
      echo "comes back, request $(($1 / 2)): DIFFERENT $file" >&2
      cat "$folder/errorlog.txt" >&2
      status=1
    fi
  done
}
"$linux_build/orvane-sim" --link "$folder/line" --term 1:slave --persons 3 >"$folder/sim.out" 2>&1 &
sim_pid=$!
wait_for 10 grep -q "line ready" "$folder/sim.out" ||
  { echo "wine-network-e2e.sh: orvane-sim did not start" >&2; exit 1; }
(exec env KALMIRA_INSTANCE=wine-network-e2e wine "$win_build/kalmira.exe" --headless \
  --ini kalmira.ini >"$folder/kalmira.out" 2>"$folder/kalmira.err") &
kalmira_pid=$!
wait_for 60 grep -q "TERM 1" "$folder/errorlog.txt" 2>/dev/null ||
  { echo "wine-network-e2e.sh: kalmira did not start" >&2; cat "$folder/kalmira.err" >&2; exit 1; }
start_ser2net "$folder" "$port"
ask 2
kill -TERM "$server_pid"
wait "$server_pid" || true
start_ser2net "$folder" "$port"
ask 4
exit $status
