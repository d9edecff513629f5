#!/usr/bin/env bash
# Configures the project with the Unix Makefiles generator and builds the
# synthetic game image and its identity header alone.
#   identity_makefiles.sh SOURCE_DIR BUILD_DIR
set -euo pipefail
src=$1
build=$2
rm -rf "$build"
cmake -S "$src" -B "$build" -G "Unix Makefiles" -DCYC_TESTS=OFF -DCYC_LTO=OFF >"$build.log" 2>&1 ||
  { cat "$build.log"; exit 1; }
cmake --build "$build" --target cyc_game_image >>"$build.log" 2>&1 || { cat "$build.log"; exit 1; }
header="$build/game/identity/oxlo_identity.h"
grep -q 'constexpr uint32_t oxlo_rom_crc32 = 0x[0-9A-F]\{8\}u;' "$header" ||
  { echo "FAIL $header holds no CRC-32"; cat "$header"; exit 1; }
echo "ok   $header"
rm -rf "$build" "$build.log"
