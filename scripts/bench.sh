#!/usr/bin/env bash
# Speed benchmarks (not tests), one entry point. Builds in its own build
# folder and runs five kinds of image headless through nesrun, printing
# frames per second and the ratio to real time (60.0988 frames/s), best of
# RUNS runs per image. With --units it also builds and runs the unit
# benchmarks of tools/bench (the picture unit's runs and dots, the audio
# unit, the clock, the interpreter, the boards' address watch).
# Usage: scripts/bench.sh [--units] [frames] [runs]
set -euo pipefail
cd "$(dirname "$0")/.."
UNITS=0
if [ "${1:-}" = "--units" ]; then
    UNITS=1
    shift
fi
FRAMES=${1:-600}
RUNS=${2:-3}
BUILD=${BENCH_BUILD:-build/bench}
ROMS=${CYC_TESTROMS:-../shared/testroms}/nes-test-roms

cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCYC_TESTS=OFF >/dev/null
cmake --build "$BUILD" -j"$(nproc)" --target nesrun >/dev/null
NESRUN="$BUILD/tools/runner/nesrun"

bench() {
    local kind=$1 image=$2
    local best=0 fps
    for _ in $(seq "$RUNS"); do
        fps=$("$NESRUN" --bench --verdict none --frames "$FRAMES" "$ROMS/$image" | sed -n 's/^fps: \([0-9.]*\).*/\1/p')
        best=$(awk -v a="$best" -v b="$fps" 'BEGIN { print (b > a) ? b : a }')
    done
    awk -v k="$kind" -v i="$image" -v f="$best" \
        'BEGIN { printf "%-10s %-40s %8.1f fps %6.2fx real time\n", k, i, f, f / 60.0988 }'
}

bench cpu       instr_test-v5/all_instrs.nes
bench render    other/RasterDemo.NES
bench sprites   spritecans-2011/spritecans.nes
bench dmc       other/PCM.demo.wgraphics.nes
bench mmc3      other/BladeBuster.nes

if [ "$UNITS" = 1 ]; then
    cmake --build "$BUILD" -j"$(nproc)" --target cyc_benchmarks >/dev/null
    for b in ppu_run_bench ppu_unit_bench apu_bench clock_bench cpu_interp_bench boards_bench; do
        echo "== $b"
        "$BUILD/tools/bench/$b"
    done
fi
