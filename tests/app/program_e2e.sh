#!/usr/bin/env bash
# The desktop program as a player starts it, on the virtual display (run
# through with_display.sh): copied into a folder of its own with a
# config.ini there, started under Wine, checked by screenshot colour samples
# of the picture area by the stored aspect, and closed with Alt+F4.
#   program_e2e.sh PROGRAM_EXE SHOT_DIR
set -euo pipefail
exe=$1
shots=$2
mkdir -p "$shots"
tmp=$(mktemp -d)
app=""
finish() {
  [ -n "$app" ] && kill "$app" 2>/dev/null
  rm -rf "$tmp"
}
trap finish EXIT

W=1280
sample() {
  import -silent -window root -depth 8 "rgb:$tmp/shot.rgb"
  od -An -tu1 -j $((($2 * W + $1) * 3)) -N3 "$tmp/shot.rgb" | awk '{print $1","$2","$3}'
}
expect() {
  local what=$1 x=$2 y=$3 want=$4 got=""
  for _ in $(seq 75); do
    got=$(sample "$x" "$y")
    [ "$got" = "$want" ] && break
    sleep 0.2
  done
  import -silent -window root "$shots/${what// /-}.png"
  if [ "$got" != "$want" ]; then
    echo "FAIL $what: ($x,$y) is $got, expected $want" >&2
    exit 1
  fi
  echo "ok   $what: ($x,$y) $got"
}

BARS=10,12,18 PICTURE=0,0,0

# Runs the program with the given config.ini text and checks two samples:
# left of the picture and its middle.
run() {
  local name=$1 ini=$2 left=$3
  rm -rf "$tmp/game"
  mkdir -p "$tmp/game"
  cp "$exe" "$tmp/game/"
  printf '%b' "$ini" >"$tmp/game/config.ini"
  cp "$tmp/game/config.ini" "$tmp/before.ini"
  wine "$tmp/game/$(basename "$exe")" &
  app=$!
  local wid
  wid=$(timeout 60 xdotool search --sync --name '^Quillorn Vudazivezo' | head -1)
  [ -n "$wid" ] || { echo "FAIL the main window did not appear" >&2; exit 1; }
  expect "$name middle" 640 400 "$PICTURE"
  expect "$name left" 60 400 "$left"
  xdotool windowfocus --sync "$wid" 2>/dev/null || true
  xdotool key alt+F4
  for _ in $(seq 100); do
    kill -0 "$app" 2>/dev/null || break
    sleep 0.1
  done
  kill -0 "$app" 2>/dev/null && { echo "FAIL Alt+F4 did not end the program" >&2; exit 1; }
  wait "$app" && rc=0 || rc=$?
  app=""
  [ "$rc" = 0 ] || { echo "FAIL the program exited with $rc" >&2; exit 1; }
  cmp -s "$tmp/before.ini" "$tmp/game/config.ini" || { echo "FAIL config.ini changed at exit" >&2; exit 1; }
  echo "ok   $name: closed, config.ini untouched"
}

# 4:3 in a 1280-wide window leaves bars at both sides; 16:9 fills the width.
run "4-3" '[video]\r\naspect=0\r\n' "$BARS"
run "16-9" '[video]\r\naspect=2\r\n' "$PICTURE"
