#!/usr/bin/env bash
# Installs what is missing, builds the Windows program and starts it (under
# Wine on Linux).
#   scripts/play.sh [GAME.nes]
# The program is built for one image: its program is translated into
# compiled code (with a profile of a short interpreter run) and the program
# starts playing it. With a ROM image, that is the player's dump, checked
# first: a file that cannot be the game is refused at once (exit status 2).
# Without one, it is the synthetic test game the build assembles from
# tests/game/rom. The program keeps config.ini and the save slots beside
# itself, in build/play/app. Nothing beside the checkout is needed: the
# test ROMs are for the tests alone.
#
# CYC_PLAY_CONFIGURE_ONLY=1 scripts/play.sh GAME.nes runs the two configure
# steps alone, with nothing installed, built or started (test.sh checks a
# clone on its own with it). The Windows configure reads the image's header,
# so the image must be given.
set -euo pipefail
ROOT="$(cd "$(dirname "$0")/.." && pwd)"
CONFIGURE_ONLY=${CYC_PLAY_CONFIGURE_ONLY:-}
ROM=""
if [ $# -gt 0 ]; then
  ROM="$(realpath -- "$1")"
  [ -f "$ROM" ] || { echo "play.sh: no such file: $1" >&2; exit 2; }
fi
if [ -n "$CONFIGURE_ONLY" ]; then
  [ -n "$ROM" ] || { echo "play.sh: configuring alone needs an image (GAME.nes)" >&2; exit 2; }
else
  bash "$ROOT/scripts/install-deps.sh"
fi
JOBS=$(nproc)
# The native tools only do build-time work: built as test.sh builds them, in
# the same folder, which neither script then reconfigures for the other.
source "$ROOT/scripts/quick_build.sh"

# The checker, the translator and the profiling runner run on this machine.
NATIVE="$ROOT/build/native"
cmake -S "$ROOT" -B "$NATIVE" -G Ninja "${QUICK[@]}"
PLAYING=""
PROFILE="$ROOT/build/play.profile"
if [ -z "$CONFIGURE_ONLY" ]; then
  if [ -z "$ROM" ]; then
    cmake --build "$NATIVE" -j"$JOBS" --target romcheck cyc_game_image
    ROM="$NATIVE/game/game.nes"
    PLAYING="play.sh: no ROM given: playing the synthetic test game (tests/game/rom); for your own dump: bash scripts/play.sh path/to/game.nes"
  else
    cmake --build "$NATIVE" -j"$JOBS" --target romcheck
  fi
  # The same rules as the program's own acceptance, before minutes of building.
  "$NATIVE/tools/romcheck/romcheck" "$ROM" || exit 2
  cmake --build "$NATIVE" -j"$JOBS" --target nestrans nesrun oxlo_logo
  "$NATIVE/tools/runner/nesrun" --quiet --verdict none --frames 1800 --profile "$PROFILE" "$ROM" >/dev/null
fi

BUILD="$ROOT/build/play"
cmake -S "$ROOT" -B "$BUILD" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$ROOT/cmake/mingw64.cmake" \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCYC_TESTS=OFF \
  -DCYC_NATIVE_NESTRANS="$NATIVE/tools/translator/nestrans" -DCYC_NATIVE_NESRUN="$NATIVE/tools/runner/nesrun" \
  -DCYC_NATIVE_LOGO="$NATIVE/tools/logo/oxlo_logo" -DOXLO_ROM="$ROM" -DOXLO_PROFILE="$PROFILE"
[ -z "$CONFIGURE_ONLY" ] || exit 0
cmake --build "$BUILD" -j"$JOBS" --target oxlo
EXE="$BUILD/app/oxlo.exe"
[ -z "$PLAYING" ] || echo "$PLAYING"

case "$(uname -s)" in
  MINGW* | MSYS* | CYGWIN*) exec "$EXE" "$(cygpath -w "$ROM")" ;;
esac
export WINEDEBUG=${WINEDEBUG:--all}
exec wine "$EXE" "$(winepath -w "$ROM" 2>/dev/null)"
