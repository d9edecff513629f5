#!/usr/bin/env bash
# End to end on the virtual display (run through with_display.sh): starts the
# choice host under Wine, presses real keys and clicks with xdotool, and
# checks screenshot colour samples after each.
#   choice_e2e.sh HOST_EXE SHOT_DIR
set -euo pipefail
exe=$1
SCREEN_SHOTS=$2
. "$(dirname "$0")/screen.sh"

RED=200,40,40 GREEN=40,200,40 BLUE=40,40,200
GOLD=252,216,0 LIT=38,48,72

"$WINE_RUN" "$exe" &
SCREEN_APP=$!
wid=$(screen_window '^ChoiceHost$')
screen_expect "first item shown" 10 10 "$RED"
screen_expect "focus outline" 200 60 "$GOLD"
screen_expect "focused fill" 200 64 "$LIT"

xdotool windowfocus --sync "$wid" 2>/dev/null || true
xdotool key Right
screen_expect "Right steps forward" 10 10 "$GREEN"
xdotool key Right
screen_expect "Right again" 10 10 "$BLUE"
xdotool key Right
screen_expect "Right wraps to the first" 10 10 "$RED"
xdotool key Left
screen_expect "Left wraps to the last" 10 10 "$BLUE"
# The control spans x 50..350: a click in its left third steps back, right of it forward.
xdotool mousemove 120 84 click 1
screen_expect "click on the left third" 10 10 "$GREEN"
xdotool mousemove 300 84 click 1
screen_expect "click on the right" 10 10 "$BLUE"

xdotool key Escape
screen_exited Escape
