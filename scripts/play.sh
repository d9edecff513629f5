#!/usr/bin/env bash
# Installs what is missing, builds the Windows program and starts it (under
# Wine on Linux).
#   scripts/play.sh [GAME.nes]
# With a ROM image, its program is translated into compiled code first (with
# a profile of a short interpreter run) and the program starts playing it;
# without one, the program opens on its menu, where "Selecionar ROM" picks
# the image. The program keeps config.ini and the save slots beside itself,
# in build/play/app.
set -euo pipefail
ROOT="$(cd "$(dirname "$0")/.." && pwd)"
ROM=""
if [ $# -gt 0 ]; then
  ROM="$(realpath -- "$1")"
  [ -f "$ROM" ] || { echo "play.sh: no such file: $1" >&2; exit 2; }
fi
bash "$ROOT/scripts/install-deps.sh"
JOBS=$(nproc)

# The translator and the profiling runner run on this machine.
NATIVE="$ROOT/build/native"
cmake -S "$ROOT" -B "$NATIVE" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build "$NATIVE" -j"$JOBS" --target nestrans nesrun
PROFILE=""
if [ -n "$ROM" ]; then
  PROFILE="$ROOT/build/play.profile"
  "$NATIVE/tools/runner/nesrun" --quiet --verdict none --frames 1800 --profile "$PROFILE" "$ROM" >/dev/null
fi

BUILD="$ROOT/build/play"
cmake -S "$ROOT" -B "$BUILD" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$ROOT/cmake/mingw64.cmake" \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCYC_TESTS=OFF \
  -DCYC_NATIVE_NESTRANS="$NATIVE/tools/translator/nestrans" -DCYC_NATIVE_NESRUN="$NATIVE/tools/runner/nesrun" \
  -DOXLO_ROM="$ROM" -DOXLO_PROFILE="$PROFILE"
cmake --build "$BUILD" -j"$JOBS" --target oxlo
EXE="$BUILD/app/oxlo.exe"

case "$(uname -s)" in
  MINGW* | MSYS* | CYGWIN*)
    if [ -n "$ROM" ]; then exec "$EXE" "$(cygpath -w "$ROM")"; else exec "$EXE"; fi ;;
esac
export WINEDEBUG=${WINEDEBUG:--all}
if [ -n "$ROM" ]; then
  exec wine "$EXE" "$(winepath -w "$ROM" 2>/dev/null)"
else
  exec wine "$EXE"
fi
