#!/usr/bin/env bash
# Runs a command on a virtual display of its own, with the Wine prefix kept
# for the desktop tests, then tears both down.
#   with_display.sh COMMAND [ARGS...]
# DESKTOP_WINEPREFIX names the prefix (created on first use). DISPLAY and
# WINEPREFIX are set for the command. DESKTOP_UNMANAGED lists programs (by
# file name, blank between) whose windows are unmanaged (see below).
# DESKTOP_KEEPER, when set, names a program that holds Wine's desktop open
# for the whole run (see desktop_keeper.cpp).
set -euo pipefail
prefix=${DESKTOP_WINEPREFIX:?DESKTOP_WINEPREFIX names the Wine prefix}
mkdir -p "$(dirname "$prefix")"

# One run at a time per prefix: its desktop process belongs to the display
# of the run that started it, so runs on different displays cannot share it.
exec 9>"$prefix.lock"
flock 9
export WINEPREFIX="$prefix" WINEDEBUG=-all
if [ ! -f "$prefix/system.reg" ]; then
  wineboot --init >/dev/null 2>&1 || true
  wineserver -w || true
fi
# No window manager runs on the virtual display. Wine hands a managed window
# to one and, each time it hides such a window, waits two seconds for the
# manager's answer that never comes. The tests that drive window procedures
# message by message make and destroy a window per test: their programs'
# windows are placed by Wine itself. The program and the end-to-end hosts
# stay managed, as on a player's desktop.
for program in ${DESKTOP_UNMANAGED:-}; do
  grep -qF "[Software\\\\Wine\\\\AppDefaults\\\\$program\\\\X11 Driver]" "$prefix/user.reg" 2>/dev/null && continue
  wine reg add 'HKCU\Software\Wine\AppDefaults\'"$program"'\X11 Driver' /v Managed /d N /f >/dev/null 2>&1 || true
  wineserver -w || true
done

xvfb=""
cleanup() {
  # Everything in this prefix was started by this run (the lock above).
  wineserver -k 2>/dev/null || true
  wineserver -w 2>/dev/null || true
  if [ -n "$xvfb" ]; then
    kill "$xvfb" 2>/dev/null || true
    wait "$xvfb" 2>/dev/null || true
  fi
}
trap cleanup EXIT

# A free display from :90 upward. Xvfb takes its lock file atomically: when
# another server holds the number, ours exits and the next one is tried.
# One that runs is waited for until it listens (up to two minutes, a guard
# against a hang: a busy machine starts it slowly).
for n in $(seq 90 189); do
  [ -e "/tmp/.X$n-lock" ] && continue
  Xvfb ":$n" -screen 0 1280x800x24 -nolisten tcp >/dev/null 2>&1 &
  pid=$!
  end=$((SECONDS + 120))
  while [ "$SECONDS" -lt "$end" ]; do
    kill -0 "$pid" 2>/dev/null || break
    if [ -S "/tmp/.X11-unix/X$n" ] && [ "$(tr -d ' \n' <"/tmp/.X$n-lock" 2>/dev/null)" = "$pid" ]; then
      xvfb=$pid
      break 2
    fi
    sleep 0.05
  done
  kill "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
done
if [ -z "$xvfb" ]; then
  echo "with_display: no free display from :90 to :189" >&2
  exit 1
fi
export DISPLAY=":$n"

# Wine closes its desktop a moment after the last window goes; a program
# that starts later than that on a busy machine gets no window. The keeper
# holds one hidden window until the end of the run; it is started again
# when it could not create it.
if [ -n "${DESKTOP_KEEPER:-}" ]; then
  ready=$(mktemp -u "${TMPDIR:-/tmp}/desktop-ready.XXXXXX")
  for try in $(seq 5); do
    wine "$DESKTOP_KEEPER" "Z:${ready//\//\\}" >/dev/null 2>&1 &
    keeper=$!
    while kill -0 "$keeper" 2>/dev/null && [ ! -e "$ready" ]; do sleep 0.1; done
    [ -e "$ready" ] && break
    wait "$keeper" 2>/dev/null || true
    echo "with_display: desktop keeper failed (try $try)" >&2
  done
  rm -f "$ready"
fi
"$@"
