#!/usr/bin/env bash
# The desktop program as a player starts it, on the virtual display (run
# through with_display.sh): copied into a folder of its own with a
# config.ini there, started under Wine, checked by screenshot colour samples
# of the picture area by the stored aspect, and closed with Alt+F4.
#   program_e2e.sh PROGRAM_EXE SHOT_DIR
set -euo pipefail
exe=$1
SCREEN_SHOTS=$2
. "$(dirname "$0")/screen.sh"

BARS=10,12,18 PICTURE=0,0,0

# Runs the program with the given config.ini text and checks two samples:
# the middle of the picture and left of it.
run() {
  local name=$1 ini=$2 left=$3 game="$SCREEN_TMP/game" wid
  rm -rf "$game"
  mkdir -p "$game"
  cp "$exe" "$game/"
  printf '%b' "$ini" >"$game/config.ini"
  cp "$game/config.ini" "$SCREEN_TMP/before.ini"
  wine "$game/$(basename "$exe")" &
  SCREEN_APP=$!
  wid=$(screen_window '^Quillorn Vudazivezo')
  screen_expect "$name middle" 640 400 "$PICTURE"
  screen_expect "$name left" 60 400 "$left"
  xdotool windowfocus --sync "$wid" 2>/dev/null || true
  xdotool key alt+F4
  screen_exited Alt+F4
  cmp -s "$SCREEN_TMP/before.ini" "$game/config.ini" || { echo "FAIL config.ini changed at exit" >&2; exit 1; }
  echo "ok   $name: config.ini untouched"
}

# 4:3 in a 1280-wide window leaves bars at both sides; 16:9 fills the width.
run "4-3" '[video]\r\naspect=0\r\n' "$BARS"
run "16-9" '[video]\r\naspect=2\r\n' "$PICTURE"
