#!/usr/bin/env bash
# Installs what is missing, builds, and runs the given ROM image.
# The image's program is translated into compiled code first (with a profile
# of a short interpreter run), and the build links that code.
# Until the desktop program exists, the headless runner plays it: it runs the
# frames, writes the last picture to last-frame.png and the sound to sound.wav.
set -euo pipefail
ROOT="$(cd "$(dirname "$0")/.." && pwd)"
if [ $# -lt 1 ]; then
  echo "usage: scripts/play.sh GAME.nes [runner options]" >&2
  exit 2
fi
ROM="$(realpath -- "$1")"
shift
bash "$ROOT/scripts/install-deps.sh"
BUILD="$ROOT/build/native"
cmake -S "$ROOT" -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build "$BUILD" -j"$(nproc)" --target nesrun
PROFILE="$BUILD/game.profile"
"$BUILD/tools/runner/nesrun" --quiet --verdict none --frames 1800 --profile "$PROFILE" "$ROM" >/dev/null
cmake -S "$ROOT" -B "$BUILD" -DOXLO_ROM="$ROM" -DOXLO_PROFILE="$PROFILE"
cmake --build "$BUILD" -j"$(nproc)" --target nesrun_game
exec "$BUILD/nesrun_game" "$@" "$ROM"
