#!/usr/bin/env bash
# The Windows Installer package on a Windows machine of its own (a Wine prefix made anew for the
# run): installed quietly, started as from its Start-menu shortcut, upgraded over an older
# package with the options, run as the service, and removed. What it checks:
#   - the program in Program Files\Kalmira runs (--version); the shortcut is there; the Run
#     entry and the service are there only when asked for (AUTOSTART=1, SERVICE=1);
#   - started in Program Files\Kalmira, the program keeps its settings, its log and a request's
#     output.txt and mavlon.sta in %ProgramData%\Kalmira, and nothing in Program Files;
#   - an upgrade replaces the older package (one product left) and keeps a changed setting;
#   - the service takes a request on the simulated line (orvane-sim, one SLAVE terminal on COM7)
#     and, stopped, logs "Stop programu" last and ends with exit code 0; a second start while
#     it runs is refused with 255;
#   - an uninstall removes the program, the shortcut, the Run entry and the service, and keeps
#     the settings, the log and the data; so does one that follows the install at once, while
#     the service is still starting;
#   - an install asked for the service fails, and leaves no package installed, when the service
#     cannot be registered (one of its name removed by hand while it runs), and that service's
#     own removal, by the program, then goes through.
# Run after `cmake --build WINDOWS_BUILD --target package`.
# Usage: tools/wine-msi-test.sh [LINUX_BUILD] [WINDOWS_BUILD]
set -euo pipefail
cd "$(dirname "$(readlink -f "$0")")/.."
linux_build=$(readlink -f "${1:-build}")
win_build=$(readlink -f "${2:-build-win}")
. tools/wine-env.sh "$win_build"
export WINEPREFIX="$win_build/wine-msi-prefix"

msi=$(ls "$win_build"/kalmira-*-windows-x64.msi | tail -n1)
version=${msi##*/kalmira-}
version=${version%-windows-x64.msi}
work="$win_build/msi-test"
rm -rf "$work" "$WINEPREFIX"
mkdir -p "$work"
drive="$WINEPREFIX/drive_c"
program="$drive/Program Files/Kalmira"
machine="$drive/ProgramData/Kalmira"
exe='C:\Program Files\Kalmira\kalmira.exe'
line="$WINEPREFIX/dosdevices/com7"

# The older package: the same files, an older version.
stage=$(dirname "$(find "$win_build/_CPack_Packages" -name kalmira.exe | head -n1)")
older="$work/kalmira-0.0.1-windows-x64.msi"
cmake -DSTAGE="$stage" -DVERSION=0.0.1 -DOUTPUT="$older" -P cmake/build-msi.cmake >/dev/null

sim_pid=""
run_pid=""
failures=0
cleanup() {
  local code=$?
  set +e
  for pid in $run_pid $sim_pid; do
    kill -TERM "$pid" 2>/dev/null && wait "$pid" 2>/dev/null
  done
  rm -f "$line"
  wine_stop
  exit "$code"
}
trap cleanup EXIT
wine_start

ok() { echo "ok: $*"; }
fail() {
  echo "FAILED: $*" >&2
  failures=$((failures + 1))
}
# check WHAT COMMAND...: one finding, told either way.
check() {
  local what=$1
  shift
  if "$@"; then ok "$what"; else fail "$what"; fi
}
absent() { ! "$@"; }

msiexec() {
  wine msiexec "$@" </dev/null >>"$work/msiexec.out" 2>&1
}
kalmira() {
  (cd "$program" && wine "$exe" "$@") </dev/null 2>>"$work/kalmira.err"
}
run_entry() {
  wine reg query 'HKLM\Software\Microsoft\Windows\CurrentVersion\Run' /v Kalmira \
    </dev/null >/dev/null 2>&1
}
service_state() {
  wine sc query Kalmira </dev/null 2>/dev/null | tr -d '\r' | awk '/STATE/ {print $4}'
}
service_there() { [ -n "$(service_state)" ]; }
service_is() { [ "$(service_state)" = "$1" ]; }
# Wine keeps an all-users shortcut in the user's Start menu; either is the Start menu.
shortcut_there() { [ -n "$(find "$drive" -path '*Start Menu*' -name Kalmira.lnk | head -n1)" ]; }
setting_is() { kalmira --show-settings | tr -d '\r' | grep -qx "$1"; }
products() {
  wine reg query 'HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall' /s </dev/null \
    2>/dev/null | tr -d '\r' | grep -cE 'DisplayName +REG_SZ +Kalmira$' || true
}
last_log_line() { tail -n1 "$machine/errorlog.txt" | tr -d '\r' | sed 's/^.* - //'; }
batch_reported() {
  local reports
  reports=$(grep -acE ' - -?[0-9]+,-?[0-9]+'$'\r''?$' "$machine/errorlog.txt" 2>/dev/null || true)
  [ "$reports" -ge "$1" ]
}
# A request for T1 (its status), dropped as the other application drops it.
drop_request() {
  rm -f "$machine/output.txt" "$machine/mavlon.sta"
  printf 'TERM1\r\nS\r\n' >"$machine/request.tmp"
  mv "$machine/request.tmp" "$machine/request.cfg"
}
start_line() {
  "$linux_build/orvane-sim" --link "$line" --term 1:slave >"$work/sim.out" 2>&1 &
  sim_pid=$!
  wait_for 10 grep -q "line ready" "$work/sim.out" ||
    { echo "wine-msi-test.sh: orvane-sim did not start" >&2; exit 1; }
}

echo "== the older package ($older), no options"
check "installs quietly" msiexec /i "$(winepath -w "$older")" /qn
check "kalmira.exe --version runs from Program Files" \
  bash -c "(cd '$program' && wine '$exe' --version) </dev/null | grep -q '^Kalmira'"
check "Start-menu shortcut Kalmira" shortcut_there
check "no Run entry without AUTOSTART=1" absent run_entry
check "no service without SERVICE=1" absent service_there
check "the machine folder is made" test -d "$machine"
check "a setting is saved as a user saves it" kalmira --set Cekani_na_data=321
check "... into %ProgramData%\\Kalmira\\kalmira.ini" grep -q Cfg_binary "$machine/kalmira.ini"
kalmira --show-settings | tr -d '\r' | head -n3 >"$work/places"
check "--show-settings names the three places" diff - "$work/places" <<'END'
# C:\ProgramData\Kalmira\kalmira.ini
# log: C:\ProgramData\Kalmira\errorlog.txt
# data folder: C:\ProgramData\Kalmira
END

echo "== started as from its shortcut (in Program Files\\Kalmira), a request on COM7"
start_line
kalmira --set Adr1=1 --set Port1=COM7 --set Pripojen1=1 >/dev/null
(cd "$program" && exec wine "$exe" --headless) </dev/null >"$work/run.out" 2>&1 &
run_pid=$!
check "started, found T1" wait_for 60 grep -qs "TERM 1 SLAVE" "$machine/errorlog.txt"
drop_request
check "the request is answered" wait_for 60 batch_reported 2
check "output.txt in %ProgramData%\\Kalmira" test -s "$machine/output.txt"
check "mavlon.sta in %ProgramData%\\Kalmira" test -s "$machine/mavlon.sta"
kill -INT "$run_pid"
code=0
wait "$run_pid" || code=$?
run_pid=""
check "Ctrl+C ends it with exit code 0" test "$code" -eq 0
check "\"Stop programu\" is the log's last line" test "$(last_log_line)" = "Stop programu"
check "nothing written in Program Files" \
  absent bash -c "ls '$program' | grep -qiE 'errorlog|\\.ini$|output|mavlon|^request'"

echo "== upgraded to $version with AUTOSTART=1 SERVICE=1"
check "installs quietly over the older one" msiexec /i "$(winepath -w "$msi")" /qn AUTOSTART=1 \
  SERVICE=1
check "one Kalmira installed" test "$(products)" -eq 1
check "the changed setting is kept" setting_is Cekani_na_data=321
check "Run entry Kalmira" run_entry
check "service Kalmira running" wait_for 60 service_is RUNNING
check "the service starts on the line" wait_for 60 bash -c \
  "test \$(grep -ac 'TERM 1 ' '$machine/errorlog.txt') -eq 2"
code=0
(cd "$program" && wine "$exe" --headless) </dev/null >/dev/null 2>&1 || code=$?
check "a second start beside the service is refused with 255" test "$code" -eq 255
reports=$(grep -acE ' - -?[0-9]+,-?[0-9]+'$'\r''?$' "$machine/errorlog.txt" || true)
drop_request
check "the service answers the request" wait_for 60 batch_reported $((reports + 2))
check "... with output.txt and mavlon.sta" test -s "$machine/output.txt" -a -s "$machine/mavlon.sta"
wine sc stop Kalmira </dev/null >/dev/null 2>&1 || true
check "the service stops" wait_for 60 service_is STOPPED
check "\"Stop programu\" is the log's last line" test "$(last_log_line)" = "Stop programu"
check "the service's exit code is 0" bash -c \
  "wine sc query Kalmira </dev/null | tr -d '\r' | grep -qE 'WIN32_EXIT_CODE +: 0 '"
# A start that fails ends the service with the program's exit code as the service's own: here
# 255, as another Kalmira (started from a prompt) holds the machine's single instance.
(cd "$program" && exec wine "$exe" --headless) </dev/null >"$work/run.out" 2>&1 &
run_pid=$!
wait_for 60 bash -c "test \$(grep -ac 'TERM 1 ' '$machine/errorlog.txt') -eq 3" || true
wine sc start Kalmira </dev/null >/dev/null 2>&1 || true
check "a service start beside another Kalmira ends with its own exit code 255" wait_for 60 \
  bash -c "wine sc query Kalmira </dev/null | tr -d '\r' | grep -qE 'SERVICE_EXIT_CODE +: 255 '"
kill -INT "$run_pid"
wait "$run_pid" || true
run_pid=""

echo "== uninstalled"
check "uninstalls quietly" msiexec /x "$(winepath -w "$msi")" /qn
check "the program is gone" absent test -e "$program/kalmira.exe"
check "the shortcut is gone" absent shortcut_there
check "the Run entry is gone" absent run_entry
check "the service is gone" absent service_there
for file in kalmira.ini errorlog.txt output.txt mavlon.sta; do
  check "$file stays in %ProgramData%\\Kalmira" test -s "$machine/$file"
done

echo "== installed with SERVICE=1 and removed at once, the service still starting"
check "installs with the service" msiexec /i "$(winepath -w "$msi")" /qn SERVICE=1
check "... registered" service_there
check "uninstalls at once" msiexec /x "$(winepath -w "$msi")" /qn
check "the service is gone" absent service_there
check "the program is gone" absent test -e "$program/kalmira.exe"

echo "== installed with SERVICE=1 while a service \"Kalmira\" removed by hand still runs"
# Registered by hand from a copy of the program (as from the zip) and removed while it runs:
# it stays, marked for deletion, until it stops, and no service of its name can be registered
# meanwhile (so on Windows too while, say, the Services console holds it open). The package's
# registration fails: the install must fail, not report success.
by_hand="$drive/kalmira-by-hand"
by_hand_exe='C:\kalmira-by-hand\kalmira.exe'
mkdir -p "$by_hand"
cp "$stage/kalmira.exe" "$by_hand/"
check "a copy registers the service by hand" bash -c \
  "wine '$by_hand_exe' --install-service </dev/null >/dev/null 2>>'$work/kalmira.err'"
check "... it runs" wait_for 60 service_is RUNNING
check "... removed while it runs (marked for deletion)" bash -c "wine sc delete Kalmira </dev/null"
check "... it is still there" service_is RUNNING
code=0
wine msiexec /i "$(winepath -w "$msi")" /qn SERVICE=1 </dev/null >"$work/failed.out" 2>&1 ||
  code=$?
cat "$work/failed.out" >>"$work/msiexec.out"
# Wine's msiexec ends it with 1627 (91 as a Unix exit status): any failure will do here.
check "the install fails (msiexec's exit code $code)" test "$code" -ne 0
check "... and the registration said why" \
  grep -q 'the service "Kalmira" cannot be installed: ' "$work/failed.out"
check "... no Kalmira is installed" test "$(products)" -eq 0
check "... the program's files are rolled back" absent test -e "$program/kalmira.exe"
check "... so is the shortcut" absent shortcut_there
check "... and the package's registry key" absent bash -c \
  "wine reg query 'HKLM\\Software\\Kalmira' </dev/null >/dev/null 2>&1"
check "... the service there is still the one removed by hand, running" service_is RUNNING
code=0
(cd "$by_hand" && wine "$by_hand_exe" --remove-service) </dev/null >/dev/null \
  2>>"$work/kalmira.err" || code=$?
check "the copy's --remove-service stops it, its removal under way (exit code $code)" \
  test "$code" -eq 0
check "... and then it is gone" wait_for 30 absent service_there
rm -rf "$by_hand"

if [ "$failures" -ne 0 ]; then
  echo "wine-msi-test.sh: $failures failed; msiexec said:" >&2
  tr -d '\r' <"$work/msiexec.out" | tail -n 20 >&2
  exit 1
fi
echo "wine-msi-test.sh: all passed"
