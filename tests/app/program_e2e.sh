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

BARS=10,12,18 SKY=102,161,255 MENU_PANEL=12,24,43 MENU_BACK=5,10,18 BANNER=18,22,34 PAGE_PANEL=17,27,45
# A menu button selected or not; a button of the settings page with the
# focus (or the current tab's) or without.
MENU_LIT=185,36,42 MENU_PLAIN=12,24,43 PAGE_LIT=40,59,85 PAGE_PLAIN=25,40,61

game="$SCREEN_TMP/game"
# Sound: no sound server; ALSA's configuration comes from a test-local home,
# one without a device and one recording into a file.
export PULSE_SERVER="unix:$SCREEN_TMP/no-sound-server"
mkdir -p "$SCREEN_TMP/none" "$SCREEN_TMP/sink"
printf 'pcm.!default {\n  type hw\n  card 99\n}\n' >"$SCREEN_TMP/none/.asoundrc"
printf 'pcm.!default {\n  type file\n  slave.pcm "null"\n  file "%s"\n  format "wav"\n}\n' \
  "$SCREEN_TMP/sound.wav" >"$SCREEN_TMP/sink/.asoundrc"

# The path of a file as the program sees it: on Wine's drive Z:, the root.
windows_path() { local p="Z:$1"; echo "${p//\//\\}"; }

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
    HOME=$home "$WINE_RUN" "$game/oxlo.exe" "$(windows_path "$game/game.nes")" &
  else
    HOME=$home "$WINE_RUN" "$game/oxlo.exe" &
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

# section_at FILE TAG: where a save file's section's data starts. The
# sections follow a 32-byte header, each a 4-byte tag, a 4-byte length and
# the data.
section_at() {
  local file=$1 want=$2 at=32 size len
  size=$(stat -c %s "$file")
  while [ $((at + 8)) -le "$size" ]; do
    len=$(od -An -tu4 -j $((at + 4)) -N4 "$file" | tr -d ' ')
    if [ "$(dd if="$file" bs=1 skip="$at" count=4 status=none)" = "$want" ]; then
      echo $((at + 8))
      return 0
    fi
    at=$((at + 8 + len))
  done
  echo "FAIL $file has no $want section" >&2
  return 1
}

# The frame counter stored in a save file's host section.
host_frames() {
  local at
  at=$(section_at "$1" HOST)
  od -An -tu8 -j "$at" -N8 "$1" | tr -d ' '
}

# ram_byte FILE ADDRESS: a byte of CPU RAM kept in a save file (the "HW  "
# record holds the 2 KB from its byte 23 on).
ram_byte() {
  local at
  at=$(section_at "$1" "HW  ")
  od -An -tu1 -j $((at + 23 + $2)) -N1 "$1" | tr -d ' '
}

# wait_file PATH: waits for a save file to appear. The program writes it
# under another name and moves it into place, so it is whole once it shows.
wait_file() {
  screen_wait_until "$1 was not written" test -s "$1"
}

# menu_save SLOT DOWNS: on the paused menu, keeps the game in a slot through
# "Salvar" (DOWNS entries below the selection) and prints the frame counter
# it holds.
menu_save() {
  local file="$game/oxlo-slot$1.save"
  rm -f "$file"
  keys "$1" $(printf 'Down %.0s' $(seq "$2")) Return
  wait_file "$file"
  host_frames "$file"
}

# Up to "Jogar / Retomar" from "Salvar" and Enter: play resumes.
resume() { keys Up Up Up Up Up Up Return; }

# design_expect NAME DESIGN_W DESIGN_H X Y R,G,B: screen_expect at a point of
# a layout designed at DESIGN_W x DESIGN_H and scaled to the client area
# (rounded to the nearest pixel): the settings page's (1100x720) or the
# menu's (1280x720).
design_expect() {
  local cx cy cw ch
  read -r cx cy cw ch < <(xdotool getwindowgeometry "$wid" |
    awk '/Position/ {split($2, p, ",")} /Geometry/ {split($2, g, "x")} END {print p[1], p[2], g[1], g[2]}')
  screen_expect "$1" $((cx + ($4 * cw * 2 + $2) / ($2 * 2))) $((cy + ($5 * ch * 2 + $3) / ($3 * 2))) "$6"
}
page_expect() { design_expect "$1" 1100 720 "$2" "$3" "$4"; }
# menu_expect NAME ENTRY R,G,B: the right end of a menu button, clear of its label.
menu_expect() { design_expect "$1" 1280 720 440 $((285 + 38 * $2)) "$3"; }

# away_and_back: a window of another program (the caller opened it) takes
# the activation; it is closed, and the program's window is chosen again.
away_and_back() {
  local other="" w end=$((SECONDS + SCREEN_WAIT))
  while [ -z "$other" ] && [ "$SECONDS" -lt "$end" ]; do
    for w in $(xdotool search --onlyvisible --name . 2>/dev/null); do
      [ "$w" != "$wid" ] && other=$w
    done
    sleep 0.2
  done
  [ -n "$other" ] || { echo "FAIL no other window showed" >&2; exit 1; }
  xdotool windowfocus --sync "$other" 2>/dev/null || true
  # Alt+F4 only once it has the keyboard, or it would close the program.
  screen_wait_until "the other window did not take the keyboard" focused "$other"
  xdotool key alt+F4
  screen_wait_until "the other window did not close" gone "$other"
  xdotool windowfocus --sync "$wid" 2>/dev/null || true
}
focused() { [ "$(xdotool getwindowfocus 2>/dev/null)" = "$1" ]; }
gone() { ! xdotool search --onlyvisible --name . 2>/dev/null | grep -qx "$1"; }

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

# Play on, well past the saved frame, then keep that later frame in slot 4:
# played in stretches of 5 s until 240 frames lie between them (a busy
# machine steps fewer frames in a stretch).
resume
screen_expect "playing on" 640 120 "$SKY"
later=$saved
for _ in $(seq 60); do
  sleep 5
  keys Escape
  screen_expect "menu for slot 4" 30 400 "$MENU_PANEL"
  later=$(menu_save 4 6)
  [ "$later" -gt $((saved + 240)) ] && break
  resume
done

# Load slot 2 ("Carregar", one entry further), which resumes play, and pause
# at once (the window takes both keys in order); what slot 3 then keeps lies
# just after the saved frame, before the later one.
keys 2 Down Return Escape
screen_expect "menu after the load" 30 400 "$MENU_PANEL"
keys 3 Up Return
wait_file "$game/oxlo-slot3.save"
reloaded=$(host_frames "$game/oxlo-slot3.save")
echo "frames: saved $saved, later $later, after the load $reloaded"
if ! [ "$later" -gt $((saved + 240)) ] || ! [ "$reloaded" -ge "$saved" ] || ! [ "$reloaded" -lt "$later" ]; then
  echo "FAIL the load did not bring the game back to the saved frame" >&2
  exit 1
fi
echo "ok   loading slot 2 brings the game back to its frame"
quit "Alt+F4 while paused"

# 3. A player coming back: no ROM on the command line, config.ini names the
#    last accepted one and says full screen (16:9, sound at 48000 Hz into the
#    ALSA file sink). The program starts full screen and plays; the game
#    answers a held key; frames keep coming, never faster than the display
#    rate; F11 and Alt+Enter leave and enter full screen; the game's tune is
#    heard to the end.
rom_win=$(windows_path "$game/game.nes")
start "$SCREEN_TMP/sink" "[app]\r\nrom=${rom_win//\\/\\\\}\r\n${VIDEO}aspect=2\r\nfullscreen=1\r\n[audio]\r\nsample_rate=48000\r\nvolume=100\r\nmuted=0\r\n"

# The main window's X window (its client area) as "X,Y WxH".
placement() {
  xdotool getwindowgeometry "$wid" | awk '/Position/ {p = $2} /Geometry/ {g = $2} END {print p " " g}'
}
# expect_screen NAME full|windowed: the window covers the 1280x800 screen,
# with the bar below the 16:9 picture at its bottom edge, or it does not.
expect_screen() {
  local what=$1 want=$2 got="" end=$((SECONDS + SCREEN_WAIT))
  while [ "$SECONDS" -lt "$end" ]; do
    got=$(placement)
    [ "$got" = "0,0 1280x800" ] && [ "$want" = full ] && break
    [ "$got" != "0,0 1280x800" ] && [ "$want" = windowed ] && break
    sleep 0.2
  done
  import -silent -window root "$SCREEN_SHOTS/${what// /-}.png"
  if [ "$want" = full ]; then
    [ "$got" = "0,0 1280x800" ] || { echo "FAIL $what: the window is at $got, not full screen" >&2; exit 1; }
    screen_expect "$what, bar below the picture" 640 795 "$BARS"
  else
    [ "$got" != "0,0 1280x800" ] || { echo "FAIL $what: the window still covers the screen" >&2; exit 1; }
    [ "$(screen_sample 640 795)" != "$BARS" ] || { echo "FAIL $what: the picture's bar is still at the screen's bottom" >&2; exit 1; }
    echo "ok   $what: $got"
  fi
}

screen_expect "remembered ROM plays" 640 120 "$SKY"
screen_expect "16-9 left edge" 60 120 "$SKY"
expect_screen "full screen from config.ini" full

# A held key: "Reiniciar aventura" starts over (48 frames of the map
# screen, then the level with the camera at 0) and Right is held through
# the level's first frames, then slot 2 keeps the game. The camera moves 3
# pixels each level frame by itself and 5 with Right held: without the key
# it would be 3 x the level's frame count (RAM $07). Right is held in
# stretches of 1.5 s, each ended by a pause and a save, until the level has
# run 60 frames (a busy machine steps fewer frames in a stretch). A stretch
# and its keys take about two seconds, at most 120 frames, so the count
# stays below 256 and neither it nor the camera has wrapped or turned.
keys Escape
screen_expect "menu for the restart" 30 400 "$MENU_PANEL"
keys Down Return
downs=5  # from "Reiniciar aventura" to "Salvar"
level_frames=0
for _ in $(seq 60); do
  xdotool keydown Right
  sleep 1.5
  xdotool keyup Right
  keys Escape
  screen_expect "menu after holding Right" 30 400 "$MENU_PANEL"
  menu_save 2 "$downs" >/dev/null
  level_frames=$(ram_byte "$game/oxlo-slot2.save" $((0x07)))
  [ "$level_frames" -ge 60 ] && break
  resume
  downs=6
done
camera=$(($(ram_byte "$game/oxlo-slot2.save" $((0x12))) * 256 + $(ram_byte "$game/oxlo-slot2.save" $((0xFD)))))
echo "level frames $level_frames, camera $camera"
if ! [ "$level_frames" -ge 60 ]; then
  echo "FAIL the level ran only $level_frames frames in 60 stretches of play" >&2
  exit 1
fi
if ! [ $((camera - 3 * level_frames)) -ge 60 ] || ! [ "$camera" -le $((5 * level_frames)) ]; then
  echo "FAIL the camera is at $camera after $level_frames level frames: Right held did not move it faster" >&2
  exit 1
fi
echo "ok   held Right moved the camera $((camera - 3 * level_frames)) pixels further"

# Pace, in three stretches of play, each resumed by Return and paused by
# Escape 4 s later in one xdotool run: the frames stepped in between (the
# frame counters of the slots kept before and after) never outnumber what
# the display rate of 60.0988 a second allows in the stretch's time, taken
# from before the Return to after the menu shows again, so it holds all of
# the stretch's play; and frames keep coming, however busy the machine
# (when none came in a stretch, it is played again). The exact schedule is
# proven by the pacing unit's tests on a clock they drive.
before=$(host_frames "$game/oxlo-slot2.save")
stretch=1
for _ in $(seq 30); do
  keys Up Up Up Up Up Up
  t0=$(date +%s.%N)
  xdotool key Return sleep 4 key Escape
  screen_expect "menu after 4 s of play" 30 400 "$MENU_PANEL"
  t1=$(date +%s.%N)
  after=$(menu_save 3 6)
  frames=$((after - before))
  before=$after
  read -r seconds most < <(awk -v a="$t0" -v b="$t1" 'BEGIN {printf "%.3f %d\n", b - a, 60.0988 * (b - a) + 2}')
  echo "$frames frames between keys 4 s apart ($(awk -v f="$frames" 'BEGIN {printf "%.2f", f / 4}') a second);" \
    "at most $most in the $seconds s from the first key to the menu"
  if [ "$frames" -gt "$most" ]; then
    echo "FAIL $frames frames in $seconds s: faster than the display rate (at most $most)" >&2
    exit 1
  fi
  [ "$frames" -gt 0 ] || continue
  stretch=$((stretch + 1))
  [ "$stretch" -le 3 ] || break
done
if [ "$stretch" -le 3 ]; then
  echo "FAIL frames stopped coming: $((stretch - 1)) of 3 stretches of play stepped any" >&2
  exit 1
fi
echo "ok   frames keep coming, never faster than the display rate"

# Full screen as a player switches it, in play: F11 twice, Alt+Enter twice.
keys Up Up Up Up Up Up Return
screen_expect "playing again" 640 120 "$SKY"
xdotool key F11
expect_screen "F11 leaves full screen" windowed
xdotool key F11
expect_screen "F11 enters full screen" full
xdotool key alt+Return
expect_screen "Alt+Enter leaves full screen" windowed
xdotool key alt+Return
expect_screen "Alt+Enter enters full screen" full
sleep 3
closing=$SECONDS
quit "Alt+F4 in play"
closing=$((SECONDS - closing))

# The sound, recorded as the device plays it (silence while nothing is
# queued, in pauses and while the program closes): at the configured rate,
# and the game's tune to the end of play: the last three seconds before the
# tune's last quarter second hold it in at least nine of their twelve
# quarters (a program starved of time queues its sound late, and the device
# plays silence meanwhile), and the recording ends at most 4 s after it,
# plus the time the program took to close.
[ -s "$SCREEN_TMP/sound.wav" ] || { echo "FAIL no sound was recorded" >&2; exit 1; }
rate=$(od -An -tu4 -j24 -N4 "$SCREEN_TMP/sound.wav" | tr -d ' ')
[ "$rate" = 48000 ] || { echo "FAIL the recorded rate is $rate" >&2; exit 1; }
# One line per quarter second: 1 when a tenth of its samples are loud.
od -An -v -td2 -w4 -j44 "$SCREEN_TMP/sound.wav" |
  awk -v w=$((rate / 4)) '{ loud[int((NR - 1) / w)] += $1 > 200 || $1 < -200 }
    END { for (k = 0; k < int(NR / w); k++) print (loud[k] >= w / 10) }' >"$SCREEN_TMP/quarters"
tune=$(awk '{ q[NR] = $1; if ($1) last = NR }
  END { for (k = last - 11; k <= last; k++) quiet += k < 1 || !q[k]; print NR - last, quiet + 0 }' "$SCREEN_TMP/quarters")
read -r tail quiet <<<"$tune"
if [ "$tail" -gt $((16 + 4 * closing)) ] || [ "$quiet" -gt 3 ]; then
  echo "FAIL the sound: $quiet quiet quarter seconds in the last three of play, $tail after it" >&2
  exit 1
fi
echo "ok   sound recorded at $rate Hz, the tune heard to the end of play ($quiet quiet quarter seconds, $tail after it)"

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

# Another program's window takes the activation and goes away again: the
# keyboard works as before, from the control that had the focus. On the
# page, "Abrir documentação local" ("Projeto" six Tabs on, its link five
# more) opens the documentation folder in a window of its own, which is
# closed; then Tab moves the focus and Escape closes the page. On the menu,
# the same folder is opened from outside and closed; then Down, Escape (to
# play and back), Up and Enter work and open the page on "Vídeo" again.
mkdir -p "$game/docs"
keys Tab Tab Tab Tab Tab Tab Return Tab Tab Tab Tab Tab
page_expect "link focused" 50 610 "$PAGE_LIT"
keys Return
away_and_back
page_expect "link focused again" 50 610 "$PAGE_LIT"
page_expect "first tab plain" 35 27 "$PAGE_PLAIN"
keys Tab
page_expect "Tab moves on to the first tab" 35 27 "$PAGE_LIT"
page_expect "link plain after Tab" 50 610 "$PAGE_PLAIN"
keys Escape
screen_expect "Escape closes the page" 30 400 "$MENU_PANEL"
keys Down Up
menu_expect "entry 3 selected" 3 "$MENU_LIT"
"$WINE_RUN" explorer "$(windows_path "$game/docs")" &
folder=$!
away_and_back
wait "$folder" || true
keys Down
menu_expect "Down selects entry 4" 4 "$MENU_LIT"
menu_expect "entry 3 plain after Down" 3 "$MENU_PLAIN"
keys Escape
screen_expect "Escape resumes the game" 204 120 "$SKY"
keys Escape
menu_expect "paused again on entry 4" 4 "$MENU_LIT"
keys Up Return
screen_expect "settings page again" 14 143 "$PAGE_PANEL"
page_expect "the page on Vídeo" 333 27 "$PAGE_LIT"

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
client_is() { [ "$(xdotool getwindowgeometry "$wid" | awk '/Geometry/ {print $2}')" = "$1" ]; }
screen_wait_until "the client area is not 1280x720 after applying" client_is 1280x720
echo "ok   the client area took the stored 1280x720"
keys Escape
screen_expect "integer 4-3 picture" 640 120 "$SKY"
screen_expect "integer 4-3 bar" 204 120 "$BARS"
quit "Alt+F4 after the settings"
