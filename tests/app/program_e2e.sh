#!/usr/bin/env bash
# The desktop program as a player uses it, on the virtual display (run
# through with_display.sh): copied into a folder of its own with the game
# image, started under Wine, driven by real key presses (xdotool) and
# checked by screenshot colour samples and by the files it writes.
#   program_e2e.sh PROGRAM_EXE GAME_IMAGE SHOT_DIR
# The main window is 1280x760 on a 1280x800 screen; its client area starts a
# few pixels in and about 48 down, so every sample sits well inside its
# region.
set -euo pipefail
exe=$1
image=$2
SCREEN_SHOTS=$3
. "$(dirname "$0")/screen.sh"
# A loaded machine runs the game slowly under Wine: generous waits, always
# ended early by the colour showing.
SCREEN_WAIT=90

BARS=10,12,18 SKY=102,161,255 MENU_PANEL=12,24,43 MENU_BACK=5,10,18 BANNER=18,22,34 PAGE_PANEL=17,27,45

game="$SCREEN_TMP/game"
# Sound: no sound server; ALSA's configuration comes from a test-local home,
# one without a device and one recording into a file.
export PULSE_SERVER="unix:$SCREEN_TMP/no-sound-server"
mkdir -p "$SCREEN_TMP/none" "$SCREEN_TMP/sink"
printf 'pcm.!default {\n  type hw\n  card 99\n}\n' >"$SCREEN_TMP/none/.asoundrc"
printf 'pcm.!default {\n  type file\n  slave.pcm "null"\n  file "%s"\n  format "wav"\n}\n' \
  "$SCREEN_TMP/sound.wav" >"$SCREEN_TMP/sink/.asoundrc"

# start HOME CONFIG_TEXT [ROM]: a fresh folder with the program, the game
# image and config.ini; the ROM path (when given) on the command line.
start() {
  local home=$1 ini=$2 rom=${3:-}
  rm -rf "$game"
  mkdir -p "$game"
  cp "$exe" "$game/oxlo.exe"
  cp "$image" "$game/game.nes"
  [ -n "$ini" ] && printf '%b' "$ini" >"$game/config.ini"
  if [ -n "$rom" ]; then
    HOME=$home wine "$game/oxlo.exe" "$(winepath -w "$game/game.nes" 2>/dev/null)" &
  else
    HOME=$home wine "$game/oxlo.exe" &
  fi
  SCREEN_APP=$!
  wid=$(screen_window '^Quillorn Vudazivezo')
  xdotool windowfocus --sync "$wid" 2>/dev/null || true
}

quit() {
  xdotool windowfocus --sync "$wid" 2>/dev/null || true
  xdotool key alt+F4
  screen_exited "$1"
}

keys() { xdotool key --delay 150 "$@"; }

# The frame counter stored in a save file's host section (8 bytes after the
# section's tag and length).
host_frames() {
  local at
  at=$(grep -obUaP 'HOST|TSOH' "$1" | head -1 | cut -d: -f1)
  [ -n "$at" ] || { echo "FAIL $1 has no host section" >&2; exit 1; }
  od -An -tu8 -j $((at + 8)) -N8 "$1" | tr -d ' '
}

# wait_file PATH: up to 60 s for a file to appear.
wait_file() {
  for _ in $(seq 300); do
    [ -s "$1" ] && { sleep 0.5; return 0; }
    sleep 0.2
  done
  echo "FAIL $1 was not written" >&2
  exit 1
}

VIDEO='[video]\r\nscanlines=0\r\nbrightness=100\r\nscale=0\r\n'

# 1. The first start: no ROM, no config.ini, no sound device. The menu shows,
#    with the one no-audio warning in the banner.
start "$SCREEN_TMP/none" ""
screen_expect "menu left panel" 30 400 "$MENU_PANEL"
screen_expect "menu background" 530 400 "$MENU_BACK"
screen_expect "no-audio banner" 704 672 "$BANNER"
quit "Alt+F4 on the menu"

# 2. 4:3 with the ROM on the command line: the game plays between bars.
start "$SCREEN_TMP/none" "${VIDEO}aspect=0\r\n" rom
screen_expect "4-3 picture" 640 120 "$SKY"
screen_expect "4-3 left bar" 60 400 "$BARS"

# Escape pauses to the menu with the last frame as the thumbnail; Enter on
# "Jogar / Retomar" goes back.
keys Escape
screen_expect "paused menu" 30 400 "$MENU_PANEL"
screen_expect "paused thumbnail" 1137 635 "$SKY"
keys Return
screen_expect "resumed picture" 640 120 "$SKY"
screen_expect "resumed left bar" 60 400 "$BARS"

# Slot 2, saved from the menu ("Salvar", six entries down).
keys 2 Escape
screen_expect "menu for the save" 30 400 "$MENU_PANEL"
keys Down Down Down Down Down Down Return
wait_file "$game/oxlo-slot2.save"
echo "ok   slot 2 written"
saved=$(host_frames "$game/oxlo-slot2.save")

# Play on, then keep that later frame in slot 4.
keys Up Up Up Up Up Up Return
screen_expect "playing on" 640 120 "$SKY"
sleep 5
keys 4 Escape
screen_expect "menu for slot 4" 30 400 "$MENU_PANEL"
keys Down Down Down Down Down Down Return
wait_file "$game/oxlo-slot4.save"
later=$(host_frames "$game/oxlo-slot4.save")

# Load slot 2 ("Carregar", one entry further), which resumes play, and pause
# at once (the window takes both keys in order); what slot 3 then keeps lies
# just after the saved frame, before the later one.
keys 2 Down Return Escape
screen_expect "menu after the load" 30 400 "$MENU_PANEL"
keys 3 Up Return
wait_file "$game/oxlo-slot3.save"
reloaded=$(host_frames "$game/oxlo-slot3.save")
echo "frames: saved $saved, later $later, after the load $reloaded"
if ! [ "$later" -gt $((saved + 30)) ] || ! [ "$reloaded" -ge "$saved" ] || ! [ "$reloaded" -lt "$later" ]; then
  echo "FAIL the load did not bring the game back to the saved frame" >&2
  exit 1
fi
echo "ok   loading slot 2 brings the game back to its frame"
quit "Alt+F4 while paused"

# 3. 16:9: the widened picture fills the width; the sound, at the configured
#    rate, is recorded through the ALSA file sink and is not silent.
start "$SCREEN_TMP/sink" "${VIDEO}aspect=2\r\n[audio]\r\nsample_rate=48000\r\nvolume=100\r\nmuted=0\r\n" rom
screen_expect "16-9 picture" 640 120 "$SKY"
screen_expect "16-9 left edge" 60 120 "$SKY"
sleep 3
quit "Alt+F4 in play"
[ -s "$SCREEN_TMP/sound.wav" ] || { echo "FAIL no sound was recorded" >&2; exit 1; }
rate=$(od -An -tu4 -j24 -N4 "$SCREEN_TMP/sound.wav" | tr -d ' ')
[ "$rate" = 48000 ] || { echo "FAIL the recorded rate is $rate" >&2; exit 1; }
loud=$(od -An -v -td2 -j44 -w2 "$SCREEN_TMP/sound.wav" | awk '$1 > 200 || $1 < -200 {n++} END {print n + 0}')
[ "$loud" -gt 100 ] || { echo "FAIL the recorded sound is silent ($loud loud samples)" >&2; exit 1; }
echo "ok   sound recorded at $rate Hz, $loud loud samples"

# 4. The settings page from the paused menu ("Configurações", three entries
#    down, opens on "Vídeo"), starting from the defaults without config.ini
#    (16:9, fit, a 1280x720 client): the aspect goes to 4:3 and the scale to
#    integer, applied with Enter on "Aplicar e voltar". config.ini, which the
#    program created in UTF-16LE, takes them; the window takes the 1280x720
#    client, and the resumed picture is 768 wide at x 256, with a bar where
#    16:9 and a fitted 4:3 picture both show the game.
start "$SCREEN_TMP/none" "" rom
screen_expect "16-9 before the settings" 204 120 "$SKY"
keys Escape
screen_expect "menu before the settings" 30 400 "$MENU_PANEL"
keys Down Down Down Return
screen_expect "settings page" 14 143 "$PAGE_PANEL"
# Tab order: the seven tab buttons, apply, discard, restore, then the choices.
keys Tab Tab Tab Tab Tab Tab Tab Tab Tab Tab Tab Right Tab Right shift+Tab shift+Tab shift+Tab shift+Tab Return
screen_expect "menu after applying" 30 400 "$MENU_PANEL"
[ "$(od -An -tx1 -N2 "$game/config.ini" | tr -d ' ')" = fffe ] || { echo "FAIL config.ini is not UTF-16LE" >&2; exit 1; }
ini=$(iconv -f UTF-16LE -t UTF-8 "$game/config.ini" | tr -d '\r')
for want in aspect=0 scale=1; do
  grep -qx "$want" <<<"$ini" || { echo "FAIL config.ini lacks $want: $ini" >&2; exit 1; }
done
echo "ok   config.ini holds the applied aspect and scale"
# The X window Wine makes for the main window is its client area.
size=$(xdotool getwindowgeometry "$wid" | awk '/Geometry/ {print $2}')
[ "$size" = 1280x720 ] || { echo "FAIL the client area is $size after applying" >&2; exit 1; }
echo "ok   the client area took the stored 1280x720"
keys Escape
screen_expect "integer 4-3 picture" 640 120 "$SKY"
screen_expect "integer 4-3 bar" 204 120 "$BARS"
quit "Alt+F4 after the settings"
