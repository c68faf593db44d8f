#!/usr/bin/env bash
# The Windows program on a line reached over the network (Winsock), against the Linux program on
# the local line. The Linux program, headless, gets a simulated line (orvane-sim, one SLAVE
# terminal at address 1 holding 3 persons) on COM9; the Windows program, under Wine, gets the
# same kind of line served by ser2net on the loop-back address, once as socket:// (raw TCP)
# and once as rfc2217:// (Telnet COM Port Control), named by COM9 of [Porty]. Each gets the same
# request file: TERM1, S, three R records, P. Their output.txt, mavlon.sta and errorlog.txt must
# be the same, byte for byte, once the times, the terminal's clock and the folder are masked.
# Then the converter is away when the Windows program starts and is restarted between two
# requests: both requests must still give the Linux run's output.txt and mavlon.sta.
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

. tools/e2e-request.sh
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
    { echo "$e2e_name: ser2net did not start" >&2; cat "$1/ser2net.out" >&2; exit 1; }
}
stop_ser2net() {
  kill -TERM "$server_pid"
  wait "$server_pid" || true
  server_pid=""
}

# Between the simulated line and the program: ser2net with $accepter (tcp or telnet(rfc2217))
# on $port, or nothing when $accepter is "-".
accepter="-"
port=0
line_served() {
  [ "$accepter" != "-" ] || return 0
  ser2net_config "$accepter" "$port" "$2" >"$1/ser2net.yaml"
  start_ser2net "$1" "$port"
}
line_unserved() {
  [ -z "$server_pid" ] || stop_ser2net
}

cd "$work/linux"
data="$work/linux"
settings "$linux_build/kalmira" --ini kalmira.ini
printf '[Porty]\r\nCOM9=%s\r\n' "$work/linux/line" >>kalmira.ini
run linux "$work/linux" "$work/linux/line" \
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
  run "windows $scheme://" "$work/$scheme" "$work/$scheme/line" \
    env KALMIRA_INSTANCE=wine-network-e2e wine "$win_build/kalmira.exe" --headless --ini kalmira.ini
  compare "$work/linux" "$work/$scheme" "$data" || status=1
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
start_sim "$folder" "$folder/line"
start_kalmira "windows, converter away" "$folder" \
  env KALMIRA_INSTANCE=wine-network-e2e wine "$win_build/kalmira.exe" --headless --ini kalmira.ini
start_ser2net "$folder" "$port"
ask "windows, converter come" "$folder" 2
echo "converter come after the start:"
compare "$work/linux" "$folder" "$data" output.txt mavlon.sta || status=1
stop_ser2net
start_ser2net "$folder" "$port"
ask "windows, converter restarted" "$folder" 4
echo "converter restarted between two requests:"
compare "$work/linux" "$folder" "$data" output.txt mavlon.sta || status=1
exit $status
