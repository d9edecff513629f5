#!/usr/bin/env bash
# End to end on the virtual display (run through with_display.sh): starts the
# choice host under Wine, presses real keys and clicks with xdotool, and
# checks screenshot colour samples after each.
#   choice_e2e.sh HOST_EXE SHOT_DIR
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
# The colour at x,y of a fresh screenshot, as "r,g,b".
sample() {
  import -silent -window root -depth 8 "rgb:$tmp/shot.rgb"
  od -An -tu1 -j $((($2 * W + $1) * 3)) -N3 "$tmp/shot.rgb" | awk '{print $1","$2","$3}'
}

step=0
# Waits up to 15 s for x,y to show the colour; keeps a screenshot either way.
expect() {
  local what=$1 x=$2 y=$3 want=$4 got=""
  step=$((step + 1))
  for _ in $(seq 75); do
    got=$(sample "$x" "$y")
    [ "$got" = "$want" ] && break
    sleep 0.2
  done
  import -silent -window root "$shots/$(printf %02d $step)-${what// /-}.png"
  if [ "$got" != "$want" ]; then
    echo "FAIL $what: ($x,$y) is $got, expected $want" >&2
    exit 1
  fi
  echo "ok   $what: ($x,$y) $got"
}

RED=200,40,40 GREEN=40,200,40 BLUE=40,40,200
GOLD=252,216,0 LIT=38,48,72

wine "$exe" &
app=$!
wid=$(timeout 60 xdotool search --sync --name '^ChoiceHost$' | head -1)
[ -n "$wid" ] || { echo "FAIL the host window did not appear" >&2; exit 1; }
expect "first item shown" 10 10 "$RED"
expect "focus outline" 200 60 "$GOLD"
expect "focused fill" 200 64 "$LIT"

xdotool windowfocus --sync "$wid" 2>/dev/null || true
xdotool key Right
expect "Right steps forward" 10 10 "$GREEN"
xdotool key Right
expect "Right again" 10 10 "$BLUE"
xdotool key Right
expect "Right wraps to the first" 10 10 "$RED"
xdotool key Left
expect "Left wraps to the last" 10 10 "$BLUE"
# The control spans x 50..350: a click in its left third steps back, right of it forward.
xdotool mousemove 120 84 click 1
expect "click on the left third" 10 10 "$GREEN"
xdotool mousemove 300 84 click 1
expect "click on the right" 10 10 "$BLUE"

xdotool key Escape
for _ in $(seq 100); do
  kill -0 "$app" 2>/dev/null || break
  sleep 0.1
done
if kill -0 "$app" 2>/dev/null; then
  echo "FAIL Escape did not end the host" >&2
  exit 1
fi
wait "$app" && rc=0 || rc=$?
app=""
[ "$rc" = 0 ] || { echo "FAIL the host exited with $rc" >&2; exit 1; }
echo "ok   Escape ends the host"
