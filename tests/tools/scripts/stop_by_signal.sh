#!/bin/sh
# Stops a command by a signal once it has opened its outputs: starts it in
# the background with the signal at its default action (a background job of
# a script would otherwise inherit it ignored), waits until a temporary file
# (*.tmp) shows in DIR, sends the signal and waits for the command. Exits
# with the command's status (128 + the signal's number when the signal ended
# it), or 91 when anything is left in DIR, 92 when the command ended before
# a temporary file showed, 90 when none showed within five minutes (a guard
# against a hang, not a measure of speed).
#   stop_by_signal.sh SIGNAL DIR COMMAND ARGS...
# A quit (SIGQUIT) would also leave a core file.
ulimit -c 0
sig=$1
dir=$2
shift 2
env --default-signal="$sig" "$@" >/dev/null &
pid=$!
n=0
until ls "$dir" | grep -q '\.tmp$'; do
  if ! kill -0 $pid 2>/dev/null; then
    wait $pid
    echo "ended (status $?) before its outputs showed"
    exit 92
  fi
  n=$((n + 1))
  if [ $n -gt 6000 ]; then
    kill -9 $pid
    exit 90
  fi
  sleep 0.05
done
kill -"$sig" $pid
wait $pid
rc=$?
[ -z "$(ls -A "$dir")" ] || { ls -A "$dir"; exit 91; }
exit $rc
