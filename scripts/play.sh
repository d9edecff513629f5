#!/usr/bin/env bash
# Installs what is missing, builds, and runs the given ROM image.
# Until the desktop program exists, the headless runner plays it: it runs the
# frames, writes the last picture to last-frame.png and the sound to sound.wav.
set -euo pipefail
ROOT="$(cd "$(dirname "$0")/.." && pwd)"
bash "$ROOT/scripts/install-deps.sh"
cmake -S "$ROOT" -B "$ROOT/build/native" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build "$ROOT/build/native" -j"$(nproc)" --target nesrun
if [ $# -lt 1 ]; then
  echo "usage: scripts/play.sh GAME.nes [runner options]" >&2
  exit 2
fi
exec "$ROOT/build/native/tools/runner/nesrun" "$@"
