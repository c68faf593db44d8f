#!/usr/bin/env bash
# The service as the README sets it up, rehearsed on a scratch machine without systemd as PID 1:
# installs build-package's kalmira-server package FOR REAL (dpkg -i; its postinst makes the user
# kalmira), adds the account appuser to the group kalmira, makes /etc/kalmira/canteen.ini as the
# README's first line does, then starts kalmira as systemd starts kalmira@canteen (its user and
# group, folder 2770, umask 0002, KALMIRA_INSTANCE, NOTIFY_SOCKET read as systemd reads it,
# WATCHDOG_USEC), with the line behind ser2net (a raw converter on 127.0.0.1 serving orvane-sim:
# T1-T3 SLAVE, T4 MASTER). As appuser: one request, four clients at once, the converter
# restarted between two requests. Prints what each gave, the notify messages and the log.
# Run as root, after .ci/run (or the package build); it changes the machine it runs on.
# Usage: tools/service-rehearsal.sh
set -euo pipefail
root=$(cd "$(dirname "$(readlink -f "$0")")/.." && pwd)
[ "$(id -u)" -eq 0 ] || { echo "service-rehearsal.sh: run it as root (it installs the package)" >&2; exit 2; }
W=/tmp/kalmira-rehearsal
notify_socket=/run/kalmira-rehearsal.notify
rm -rf $W; mkdir -p $W; chmod 755 $W
pids=()
cleanup() { for p in "${pids[@]}"; do kill -TERM "$p" 2>/dev/null || true; done; wait 2>/dev/null || true; }
trap cleanup EXIT
wait_for() { local n=$1; shift; for ((i = 0; i < n * 10; i++)); do "$@" && return 0; sleep 0.1; done; return 1; }

echo "== package"
dpkg -i $root/build-package/kalmira-server_*_amd64.deb >/dev/null
id kalmira
id appuser >/dev/null 2>&1 || useradd -m appuser
usermod -aG kalmira appuser
id appuser

echo "== the converter: orvane-sim behind ser2net"
$root/build/orvane-sim --link $W/line --term 1:slave --term 2:slave --term 3:slave --term 4:master \
  --persons 40 >$W/sim.out 2>&1 &
pids+=($!)
wait_for 10 grep -q "line ready" $W/sim.out
port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
printf 'connection: &line\n  accepter: tcp(nodelay),127.0.0.1,%s\n  connector: serialdev,%s,19200n81,local\n  options:\n    kickolduser: true\n    chardelay: false\n' \
  "$port" "$W/line" >$W/ser2net.yaml
start_ser2net() {
  /usr/sbin/ser2net -n -u -c $W/ser2net.yaml -P $W/ser2net.pid >>$W/ser2net.out 2>&1 &
  ser2net_pid=$!
  pids+=($ser2net_pid)
  wait_for 10 awk -v want="$(printf '0100007F:%04X' "$port")" '$2 == want && $4 == "0A" {f=1} END {exit !f}' /proc/net/tcp
}
start_ser2net

echo "== settings, as root with umask 022, as the README says"
rm -f /etc/kalmira/canteen.ini
umask 022
kalmira --ini /etc/kalmira/canteen.ini --set COM1=socket://127.0.0.1:$port --set Pripojen1=1 \
  --set Adr2=2 --set Port2=COM1 --set Pripojen2=1 --set Adr3=3 --set Port3=COM1 --set Pripojen3=1 \
  --set Adr4=4 --set Port4=COM1 --set Pripojen4=1
ls -l /etc/kalmira/canteen.ini
kalmira --ini /etc/kalmira/canteen.ini --show-settings 2>&1 | head -5 || true

echo "== the service, as systemd starts kalmira@canteen"
rm -f $notify_socket
python3 "$root/tools/notify-listener.py" $notify_socket >$W/notify.log 2>&1 &
pids+=($!)
wait_for 5 test -S $notify_socket
start_service() {
  install -d -o kalmira -g kalmira -m 2770 /var/lib/kalmira/canteen
  (cd /var/lib/kalmira/canteen && umask 0002 &&
    exec env -i PATH=/usr/bin:/bin KALMIRA_INSTANCE=canteen NOTIFY_SOCKET=$notify_socket \
      WATCHDOG_USEC=180000000 WATCHDOG_PID=$BASHPID \
      setpriv --reuid=kalmira --regid=kalmira --init-groups \
      kalmira --headless --ini /etc/kalmira/canteen.ini) >$W/service.out 2>$W/service.err &
  service_pid=$!
  pids+=($service_pid)
}
start_service
wait_for 30 grep -q "READY=1" $W/notify.log
echo "ready after start-up:"; cat $W/notify.log

job() { printf 'TERM%s\r\nS\r\n' "$1" >$W/job$1.txt; chmod 644 $W/job$1.txt; }
for n in 1 2 3 4; do job $n; done
client() { runuser -u appuser -- kalmira-request --ini /etc/kalmira/canteen.ini --json "$@"; }

echo "== one request as appuser"
client $W/job1.txt && echo "exit 0" || echo "exit $?"

echo "== four clients at once"
for n in 1 2 3 4; do (client $W/job$n.txt >$W/c$n.json; echo $? >$W/c$n.rc) & done
wait_for 60 test -s $W/c1.rc -a -s $W/c2.rc -a -s $W/c3.rc -a -s $W/c4.rc
for n in 1 2 3 4; do echo "client $n exit $(cat $W/c$n.rc): $(cat $W/c$n.json)"; done

echo "== the converter restarted between two requests"
kill -TERM $ser2net_pid; wait $ser2net_pid 2>/dev/null || true
start_ser2net
client $W/job2.txt && echo "exit 0" || echo "exit $?"

echo "== the folder and its files"
ls -la /var/lib/kalmira/canteen
echo "== notify messages"
cat $W/notify.log | tail -15
echo "== log"
tail -30 /var/lib/kalmira/canteen/errorlog.txt | iconv -f cp1250 -t utf-8
