#!/usr/bin/env bash
# Runs a Windows program under Wine: the emulator of the Windows build and
# the way every test script starts one.
#   wine_run.sh PROGRAM [ARGS...]
# A run that fails because Wine itself failed (its client could not reach
# the Wine server, or lost its connection to it) says nothing about the
# program: it is run once more, with one line saying so, and that second
# run's result stands. Only Wine's own messages about its server count; a
# program that fails on its own is never run again. The first run's output
# is held back until it is known to stand, so a caller that reads the output
# sees one run's.
# WINE_RUN_WINE names the Wine command (default: wine).
set -uo pipefail
wine=${WINE_RUN_WINE:-wine}

# The lines Wine's client library writes when it cannot start or reach the
# server, or loses it (a protocol error, a read or write on the server's
# socket failing: "wine client error:0: recvmsg: Connection reset by
# peer").
WINE_FAILURE='^(wine client error:|wine: could not exec wineserver|wine: .*the wine server (never started|failed to run)|wine: a wine server seems to be running, but I cannot connect to it)'

out=$(mktemp) err=$(mktemp)
trap 'rm -f "$out" "$err"' EXIT
child=""
ended=""
# A signal to this script (a test ending the program it started) ends the
# program too, and the run is not repeated.
for sig in TERM INT HUP; do
  trap 'ended='"$sig"'; [ -n "$child" ] && kill -'"$sig"' "$child" 2>/dev/null' "$sig"
done

# The first run, its output kept aside; the standard input is passed on
# (a command started with & would otherwise read /dev/null).
{ exec 3<&0; } 2>/dev/null || exec 3</dev/null
"$wine" "$@" <&3 3<&- >"$out" 2>"$err" &
child=$!
while :; do
  wait "$child"
  rc=$?
  # A trapped signal ends the wait early: wait on for the program.
  kill -0 "$child" 2>/dev/null || break
done
child=""

failure=$(grep -m1 -E "$WINE_FAILURE" "$err")
if [ "$rc" = 0 ] || [ -z "$failure" ] || [ -n "$ended" ]; then
  cat "$out"
  cat "$err" >&2
  exit "$rc"
fi
echo "wine failed ($failure): running $(basename "$1") again" >&2
trap - EXIT TERM INT HUP
rm -f "$out" "$err"
exec "$wine" "$@" <&3 3<&-
