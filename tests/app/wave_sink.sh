#!/usr/bin/env bash
# The wave output under Wine against ALSA: a file sink in a test-local
# ~/.asoundrc records what the program plays; a configuration whose default
# device does not exist stands for a machine without sound.
#   wave_sink.sh WAVE_SINK_EXE RATE
set -euo pipefail
exe=$1
rate=$2
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
# An unreachable sound server, so Wine takes ALSA and its configuration here.
export PULSE_SERVER="unix:$tmp/no-sound-server"

mkdir -p "$tmp/sink" "$tmp/none"
cat >"$tmp/sink/.asoundrc" <<CONF
pcm.!default {
  type file
  slave.pcm "null"
  file "$tmp/out.wav"
  format "wav"
}
CONF
wine_run=$(dirname "$0")/../../cmake/wine_run.sh
HOME="$tmp/sink" "$wine_run" "$exe" play "$rate"
"$wine_run" "$exe" check "Z:$tmp/out.wav" "$rate"

cat >"$tmp/none/.asoundrc" <<CONF
pcm.!default {
  type hw
  card 99
}
CONF
HOME="$tmp/none" "$wine_run" "$exe" nodevice
