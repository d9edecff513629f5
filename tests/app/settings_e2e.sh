#!/usr/bin/env bash
# End to end on the virtual display (run through with_display.sh): the
# settings host in a folder of its own with a logo, driven by real key
# presses. Changes the aspect and the scale on "Vídeo" and applies them
# with Enter on "Aplicar e voltar"; checks the owner's logged messages,
# config.ini and the menu screen behind the page; then visits every tab and
# checks its colour regions.
#   settings_e2e.sh HOST_EXE SHOT_DIR
set -euo pipefail
exe=$1
SCREEN_SHOTS=$2
. "$(dirname "$0")/screen.sh"

PANEL=17,27,45 TAB=25,40,61 EDGE=66,88,113 CURRENT=40,59,85 GOLD=255,209,63 APPLY=182,38,43
CHOICE=26,32,50 CHOICE_LIT=38,48,72 LOGO=200,30,30
MENU_PANEL=12,24,43 STRIPE=0,165,235

game="$SCREEN_TMP/game"
mkdir -p "$game"
cp "$exe" "$game/host.exe"
convert -size 400x200 xc:'rgb(200,30,30)' "PNG32:$game/png.png"

# The page is 1280x720: x by 1280 / 1100, y as designed.
px() { echo $((($1 * 1280 + 550) / 1100)); }
tab_x() { px $((30 + 149 * $1)); }

# The tab's button is the current one; the others are plain.
expect_tab() {
  local t=$1 other=$((($1 + 1) % 7))
  screen_expect "tab $t current" "$(($(tab_x "$t") + 6))" 28 "$CURRENT"
  screen_expect "tab $t outline" "$(tab_x "$t")" 22 "$GOLD"
  screen_expect "tab $t other tab" "$(($(tab_x "$other") + 6))" 28 "$TAB"
  screen_expect "tab $t apply" "$(($(px 830) + 6))" 664 "$APPLY"
  screen_expect "tab $t panel" 10 100 "$PANEL"
}

"$WINE_RUN" "$game/host.exe" 2 &
SCREEN_APP=$!
wid=$(screen_window '^SettingsHost$')
xdotool windowfocus --sync "$wid" 2>/dev/null || true
expect_tab 2
aspect_x=$(($(px 400) + 2))
screen_expect "aspect choice" "$aspect_x" 149 "$CHOICE"

# Tab order: the seven tab buttons, apply, discard, restore, then the choices.
xdotool key --delay 100 Tab Tab Tab Tab Tab Tab Tab Tab Tab Tab Tab
screen_expect "aspect focused" "$aspect_x" 149 "$CHOICE_LIT"
xdotool key Right
xdotool key Tab
screen_expect "scale focused" "$aspect_x" 211 "$CHOICE_LIT"
xdotool key Right
xdotool key --delay 100 shift+Tab shift+Tab shift+Tab shift+Tab
xdotool key Return
screen_expect "menu behind the page" 20 200 "$MENU_PANEL"
screen_expect "menu stripe" 509 300 "$STRIPE"
screen_expect "menu logo" 800 250 "$LOGO"

log=$(tr -d '\r' <"$game/messages.log")
[ "$log" = $'0x8015\n0x8014' ] || { echo "FAIL messages: $log" >&2; exit 1; }
echo "ok   the owner got 0x8015 then 0x8014"
ini=$(iconv -f UTF-16LE -t UTF-8 "$game/config.ini" | tr -d '\r')
for want in aspect=0 scale=1 brightness=100 resolution=2; do
  grep -qx "$want" <<<"$ini" || { echo "FAIL config.ini lacks $want" >&2; exit 1; }
done
echo "ok   config.ini holds the new aspect and scale"

# The link button of tabs 4 to 6 (design y 605 to 637) is whole as the tab
# shows: its frame on the top row, its fill under it, as at the bottom.
expect_link() {
  local x=$(($(px 45) + 6))
  screen_expect "tab $1 link top edge" "$x" 605 "$EDGE"
  screen_expect "tab $1 link top fill" "$x" 606 "$TAB"
  screen_expect "tab $1 link" "$x" 611 "$TAB"
  screen_expect "tab $1 link bottom edge" "$x" 636 "$EDGE"
}

# Every tab, by its button: Tab to it, Enter to show it.
xdotool key F2
expect_tab 2
xdotool key Tab Return
expect_tab 0
screen_expect "tab 0 key button" "$(($(px 285) + 6))" 180 "$TAB"
xdotool key Tab Return
expect_tab 1
screen_expect "tab 1 device choice" "$(($(px 35) + 2))" 141 "$CHOICE"
screen_expect "tab 1 pad button" "$(($(px 285) + 6))" 264 "$TAB"
xdotool key Tab Return
expect_tab 2
screen_expect "tab 2 aspect now 4-3" "$aspect_x" 149 "$CHOICE"
xdotool key Tab Return
expect_tab 3
screen_expect "tab 3 volume choice" "$aspect_x" 149 "$CHOICE"
screen_expect "tab 3 device choice" "$aspect_x" 461 "$CHOICE"
xdotool key Tab Return
expect_tab 4
expect_link 4
screen_expect "tab 4 logo" "$(px 900)" 300 "$LOGO"
xdotool key Tab Return
expect_tab 5
expect_link 5
screen_expect "tab 5 no logo" "$(px 900)" 300 "$PANEL"
xdotool key Tab Return
expect_tab 6
expect_link 6

xdotool key Escape
screen_expect "Escape closes the page" 509 300 "$STRIPE"
log=$(tr -d '\r' <"$game/messages.log")
[ "$log" = $'0x8015\n0x8014\n0x8015' ] || { echo "FAIL messages after Escape: $log" >&2; exit 1; }
echo "ok   Escape closes without applying"
xdotool key Escape
screen_exited Escape
