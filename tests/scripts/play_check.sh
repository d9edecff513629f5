#!/usr/bin/env bash
# scripts/play.sh checks the image before it builds anything: a file that
# cannot be the game is refused at once with status 2 and a message naming
# what is wrong and what the program accepts; the game's image and no image
# at all (the synthetic game) go on to the build of the program.
#   play_check.sh ROMCHECK GAME_IMAGE
# play.sh runs in a checkout of its own: the installer only records its run,
# cmake and wine only record their calls, the checker is the one built here
# and the runner does nothing.
set -euo pipefail
romcheck=$(realpath "$1")
image=$(realpath "$2")
src="$(cd "$(dirname "$0")/../.." && pwd)"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
root="$tmp/root"
mkdir -p "$root/scripts" "$root/build/native/tools/romcheck" "$root/build/native/tools/runner" \
  "$root/build/native/game" "$tmp/bin"
cp "$src/scripts/play.sh" "$src/scripts/quick_build.sh" "$root/scripts/"
printf 'echo installing >>"%s/install.log"\n' "$tmp" >"$root/scripts/install-deps.sh"
ln -s "$romcheck" "$root/build/native/tools/romcheck/romcheck"
printf '#!/bin/sh\nexit 0\n' >"$root/build/native/tools/runner/nesrun"
chmod +x "$root/build/native/tools/runner/nesrun"
cp "$image" "$root/build/native/game/game.nes"
for tool in cmake wine; do
  printf '#!/bin/sh\necho "$*" >>"%s/%s.log"\n' "$tmp" "$tool" >"$tmp/bin/$tool"
done
printf '#!/bin/sh\necho "Z:$2"\n' >"$tmp/bin/winepath"
chmod +x "$tmp/bin/"*

fail=0
# play FILE...: play.sh's status, its output in $tmp/out and $tmp/err.
play() {
  rm -f "$tmp/cmake.log" "$tmp/wine.log" "$tmp/install.log"
  touch "$tmp/wine.log"
  PATH="$tmp/bin:$PATH" timeout 60 bash "$root/scripts/play.sh" "$@" >"$tmp/out" 2>"$tmp/err" && rc=0 || rc=$?
}

# patched NAME OFFSET BYTES...: a copy of the game's image with bytes changed.
patched() {
  local out="$tmp/$1" at=$2
  shift 2
  cp "$image" "$out"
  printf "$*" | dd of="$out" bs=1 seek="$at" conv=notrunc status=none
  echo "$out"
}

printf 'hello\n' >"$tmp/text.nes"
cp "$image" "$tmp/long.nes"
printf '\0' >>"$tmp/long.nes"
head -c 393231 "$image" >"$tmp/short.nes"

# file | what the message names
cases=(
  "$tmp/text.nes|it is 6 bytes, not 393232"
  "$tmp/short.nes|it is 393231 bytes, not 393232"
  "$tmp/long.nes|it is 393233 bytes, not 393232"
  "$(patched sig.nes 0 'XYZ')|its first 16 bytes are not an iNES header the loader takes"
  "$(patched prg.nes 4 '\x08')|its header declares 128 KB PRG ROM and 128 KB CHR ROM"
  "$(patched trainer.nes 6 '\x44')|after a trainer"
  "$(patched bank.nes $((0x3DAB7)) '\x20')|block-layout table 0 of the 16:9 view lies outside the PRG ROM (bank 32"
  "$(patched pointer.nes $((0x3DA07 + 28)) '\x01\x1C')|block-layout table 14 of the 16:9 view lies outside the PRG ROM (bank"
)
for c in "${cases[@]}"; do
  file=${c%%|*}
  want=${c#*|}
  play "$file"
  if [ "$rc" != 2 ]; then
    echo "FAIL $(basename "$file"): status $rc, expected 2"; cat "$tmp/err"; fail=1
  elif ! grep -qF "$want" "$tmp/err" || ! grep -qF "the program accepts one iNES image of 393232 bytes" "$tmp/err"; then
    echo "FAIL $(basename "$file"): the message lacks \"$want\":"; cat "$tmp/err"; fail=1
  elif grep -q 'mingw64\|nestrans' "$tmp/cmake.log" || [ -s "$tmp/wine.log" ]; then
    echo "FAIL $(basename "$file"): went past the check:"; cat "$tmp/cmake.log" "$tmp/wine.log"; fail=1
  else
    echo "ok   $(basename "$file"): status 2, $want"
  fi
done

# The game's image, and no image at all: the synthetic game the native
# build assembles, said on the terminal's last line; both are built into the
# program, which starts with them.
for args in "$image" ""; do
  play $args
  rom=${args:-$root/build/native/game/game.nes}
  if [ "$rc" != 0 ] || ! grep -qF -- "-DOXLO_ROM=$rom " "$tmp/cmake.log" ||
    [ "$(cat "$tmp/wine.log")" != "$root/build/play/app/oxlo.exe Z:$rom" ]; then
    echo "FAIL play.sh ${args:-without an image}: status $rc, calls:"; cat "$tmp/cmake.log" "$tmp/wine.log" "$tmp/err"
    fail=1
  elif [ -z "$args" ] && ! tail -n1 "$tmp/out" | grep -q '^play.sh: no ROM given: playing the synthetic test game.*bash scripts/play.sh path/to/game.nes$'; then
    echo "FAIL play.sh without an image does not say what it plays:"; cat "$tmp/out"; fail=1
  else
    echo "ok   play.sh ${args:-without an image}: checked, built for and started with $(basename "$rom")"
  fi
done
# Configuring alone (CYC_PLAY_CONFIGURE_ONLY): the two configure steps with
# the image, nothing installed, checked, built or started; without an image
# it refuses, as the Windows configure reads the image's header.
CYC_PLAY_CONFIGURE_ONLY=1 play "$image"
configures=$(grep -c -- ' -B ' "$tmp/cmake.log" || true)
if [ "$rc" != 0 ] || [ "$configures" != 2 ] || ! grep -qF -- "-DOXLO_ROM=$image " "$tmp/cmake.log" ||
  grep -q -- '--build' "$tmp/cmake.log" || [ -s "$tmp/wine.log" ] || [ -e "$tmp/install.log" ]; then
  echo "FAIL configuring alone: status $rc, calls:"; cat "$tmp/cmake.log" "$tmp/wine.log" "$tmp/err"; fail=1
else
  echo "ok   configuring alone: two configure steps, nothing else"
fi
CYC_PLAY_CONFIGURE_ONLY=1 play
if [ "$rc" != 2 ] || [ -e "$tmp/cmake.log" ] || ! grep -qF "configuring alone needs an image" "$tmp/err"; then
  echo "FAIL configuring alone without an image: status $rc"; cat "$tmp/err"; fail=1
else
  echo "ok   configuring alone without an image: refused"
fi
exit $fail
