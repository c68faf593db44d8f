# Sourced by the scripts that run the Windows build under Wine: a prefix of its own in the
# build folder, no debug chatter, no prompts to install .NET or Gecko, and one wineserver kept
# for the whole run (a cold start of a program takes seconds, a warm one a tenth of one).
# Usage: . tools/wine-env.sh BUILD_FOLDER; then wine_start, and wine_stop at the end.
wine_build=$(readlink -f "${1:-build-win}")
export WINEPREFIX="$wine_build/wine-prefix"
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="
export WINEARCH=win64

# Waits up to $1 seconds for the command that follows to succeed.
wait_for() {
  local tries=$(($1 * 10))
  shift
  while ! "$@"; do
    tries=$((tries - 1))
    ((tries > 0)) || return 1
    sleep 0.1
  done
}

wine_start() {
  if [ ! -f "$WINEPREFIX/system.reg" ]; then
    wineboot --init </dev/null >/dev/null 2>&1
    # Its server lingers a few seconds, and a second one would not start beside it.
    wineserver --wait 2>/dev/null || true
  fi
  # Their output goes nowhere: the server and the services that the first program starts
  # (winedevice, explorer) outlive it, and would hold the caller's pipes open; a test runner
  # reading a test's output would wait for them.
  # A server already running for the prefix (a run that was cut short) refuses a second one
  # and is used as it is.
  wineserver --persistent </dev/null >/dev/null 2>&1 || true
  wine cmd /c exit </dev/null >/dev/null 2>&1
}

# A virtual desktop of WIDTHxHEIGHT for the prefix, or none (""): on one, Wine draws the windows'
# frames and captions itself and, for a desktop named "shell", keeps a taskbar with the
# notification area, as Windows does; on a bare X display with no window manager the windows have no frames. Call after
# wine_start: the desktop is read when the prefix's first program starts, so the wineserver
# is started anew.
wine_desktop() {
  if [ -n "$1" ]; then
    wine reg add 'HKCU\Software\Wine\Explorer' /v Desktop /d shell /f </dev/null >/dev/null 2>&1
    wine reg add 'HKCU\Software\Wine\Explorer\Desktops' /v shell /d "$1" /f \
      </dev/null >/dev/null 2>&1
  else
    wine reg delete 'HKCU\Software\Wine\Explorer' /v Desktop /f </dev/null >/dev/null 2>&1 || true
  fi
  wineserver --kill 2>/dev/null || true
  wineserver --wait 2>/dev/null || true
  wine_start
}

wine_stop() {
  wineserver --kill 2>/dev/null || true
  if [ -n "${wine_xvfb_pid:-}" ]; then
    kill "$wine_xvfb_pid" 2>/dev/null || true
    wait "$wine_xvfb_pid" 2>/dev/null || true
    wine_xvfb_pid=""
  fi
}

# A display for the window under Wine: a virtual one (Xvfb) of its own, on the first free
# display number, unless one is set already. Call before wine_start, and wine_stop ends it.
wine_display() {
  [ -n "${DISPLAY:-}" ] && return 0
  command -v Xvfb >/dev/null || return 0
  local number_file
  number_file=$(mktemp)
  Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$number_file" </dev/null \
    >/dev/null 2>&1 &
  wine_xvfb_pid=$!
  for _ in $(seq 50); do [ -s "$number_file" ] && break; sleep 0.1; done
  export DISPLAY=":$(head -n1 "$number_file")"
  rm -f "$number_file"
}
