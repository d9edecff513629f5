#!/usr/bin/env bash
# The files that come with the program, beside oxlo.exe in the build: the
# logo, which the menu screen draws in its logo box, and the player's guide
# (docs), which the settings page's documentation button opens. The program
# is copied with them into a folder of its own and started without a ROM on
# the virtual display (run through with_display.sh); the logo is checked by
# screenshot colour samples.
#   program_files_e2e.sh PROGRAM_EXE SHOT_DIR
set -euo pipefail
exe=$1
SCREEN_SHOTS=$2
. "$(dirname "$0")/screen.sh"

dir=$(dirname "$exe")
for f in png.png docs/guia.txt; do
  [ -s "$dir/$f" ] || { echo "FAIL $f is not beside $(basename "$exe")" >&2; exit 1; }
done
echo "ok   png.png and docs/guia.txt beside $(basename "$exe")"

game="$SCREEN_TMP/game"
mkdir -p "$game"
cp -r "$exe" "$dir/png.png" "$dir/docs" "$game/"
"$WINE_RUN" "$game/$(basename "$exe")" &
SCREEN_APP=$!
wid=$(screen_window '^Quillorn Vudazivezo')
eval "$(xdotool getwindowgeometry --shell "$wid")"  # the client area: X, Y, WIDTH, HEIGHT

# The screen point of a point of the 660x225 logo, drawn fitted into the
# logo rectangle (565, 145) to (1225, 370) of the 1280x720 design, or of a
# design point when the logo point is given as "design X Y".
at() {
  awk -v W="$WIDTH" -v H="$HEIGHT" -v X="$X" -v Y="$Y" -v kind="$1" -v px="$2" -v py="$3" 'function r(v) { return int(v + 0.5) }
    BEGIN {
      if (kind == "design") { print X + r(px * W / 1280), Y + r(py * H / 720); exit }
      l = r(565 * W / 1280); t = r(145 * H / 720); rw = r(1225 * W / 1280) - l; rh = r(370 * H / 720) - t
      s = rw / 660 < rh / 225 ? rw / 660 : rh / 225
      w = int(660 * s); h = int(225 * s)
      print X + l + int((rw - w) / 2) + int(px * s), Y + t + int((rh - h) / 2) + int(py * s)
    }'
}

# The logo's sky, a stroke of its title and a block face; around it the
# black of the logo box.
screen_expect "logo sky" $(at logo 600 100) 12,24,43
screen_expect "logo title" $(at logo 280 60) 255,245,230
screen_expect "logo blocks" $(at logo 30 212) 28,52,87
screen_expect "logo box" $(at design 556 380) 0,0,0

# "Sobre o projeto" (one entry below "Selecionar ROM", where the selection
# rests without a ROM) opens the settings page on "ROM"; on "Projeto" the
# button "Abrir documentação local" opens the docs folder beside the program,
# which Wine shows in a window of that name. Page points are in its
# 1100x720 design: the "Projeto" tab and the button.
page() { echo $((X + ($1 * WIDTH + 550) / 1100)) $((Y + ($2 * HEIGHT + 360) / 720)); }
xdotool windowfocus --sync "$wid" 2>/dev/null || true
xdotool key --delay 150 Down Return
screen_expect "settings page" $(page 20 400) 17,27,45
xdotool mousemove $(page 846 41) click 1
screen_expect "Projeto shown" $(page 782 28) 40,59,85
xdotool mousemove $(page 295 621) click 1
docs=$(timeout "$SCREEN_WAIT" xdotool search --sync --onlyvisible --name '^docs$' | head -1) || true
import -silent -window root "$SCREEN_SHOTS/documentation.png"
[ -n "$docs" ] || { echo "FAIL the documentation button opened no docs folder" >&2; exit 1; }
echo "ok   the documentation button opens the docs folder"
