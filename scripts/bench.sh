#!/usr/bin/env bash
# Speed benchmarks (not tests), one entry point. Builds in its own build
# folder and runs five kinds of image headless through nesrun, printing
# frames per second and the ratio to real time (60.0988 frames/s), best of
# RUNS runs per image.
# With --native, each image is also translated (profile and RAM-code
# capture log of one interpreter run of the same frames) and run by a
# runner linked with its compiled code; the two take turns RUNS times, and
# the line gives both median speeds, the median of the turns' ratios and
# the share of CPU cycles that ran compiled.
# The set: five test images and the synthetic game image (tests/game/rom),
# whose scripted input starts the level and walks right, left and right
# again through it.
# With --units it also builds and runs the unit benchmarks of tools/bench
# (the picture unit's runs and dots, the audio unit, the clock, the
# interpreter, the boards' address watch).
# With --pal it runs, in place of the set, five test images under NTSC and
# under PAL timing in turn and prints PAL fps / NTSC fps for each and their
# geometric mean (a PAL frame holds 1.117 times the CPU cycles of an NTSC
# one, so equal cost per cycle gives about 0.9); frames default to 600 and
# runs to 5 there, the median of the turns' ratios counting. With --native as well, it
# compares compiled code with the interpreter on those five under PAL.
# Frames default to 3000: most test images keep rendering off for their
# first few hundred frames, so a shorter run hides the picture unit's cost.
# Usage: scripts/bench.sh [--native] [--units] [--pal] [frames] [runs]
set -euo pipefail
cd "$(dirname "$0")/.."
NATIVE=0
UNITS=0
PAL=0
while [ $# -gt 0 ]; do
    case "$1" in
        --native) NATIVE=1 ;;
        --units) UNITS=1 ;;
        --pal) PAL=1 ;;
        *) break ;;
    esac
    shift
done
if [ $PAL -eq 1 ]; then
    FRAMES=${1:-600}
    RUNS=${2:-5}
else
    FRAMES=${1:-3000}
    RUNS=${2:-3}
fi
BUILD=${BENCH_BUILD:-build/bench}
ROMS=${CYC_TESTROMS:-../shared/testroms}/nes-test-roms

cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCYC_TESTS=OFF -UOXLO_ROM -UOXLO_PROFILE -UCYC_TRANSLATE_ROM -UCYC_TRANSLATE_PROFILE >/dev/null
cmake --build "$BUILD" -j"$(nproc)" --target nesrun cyc_game_image >/dev/null
NESRUN="$BUILD/tools/runner/nesrun"

# Best frames per second of RUNS runs: runner, then its arguments.
best_fps() {
    local runner=$1 best=0 fps
    shift
    for _ in $(seq "$RUNS"); do
        fps=$("$runner" --bench --verdict none --frames "$FRAMES" "$@" | sed -n 's/^fps: \([0-9.]*\).*/\1/p')
        best=$(awk -v a="$best" -v b="$fps" 'BEGIN { print (b > a) ? b : a }')
    done
    echo "$best"
}

fps_of() {
    "$@" | sed -n 's/^fps: \([0-9.]*\).*/\1/p'
}

median() {
    sort -n | awk '{ a[NR] = $1 } END { print (NR % 2) ? a[(NR + 1) / 2] : (a[NR / 2] + a[NR / 2 + 1]) / 2 }'
}

# bench KIND IMAGE [runner options]: IMAGE under the test ROM folder, or a path.
bench() {
    local kind=$1 image=$2 path
    shift 2
    path="$ROMS/$image"
    [ -f "$path" ] || path=$image
    local fps
    if [ $NATIVE -eq 0 ]; then
        fps=$(best_fps "$NESRUN" "$@" "$path")
        awk -v k="$kind" -v i="$image" -v f="$fps" \
            'BEGIN { printf "%-10s %-40s %8.1f fps %6.2fx real time\n", k, i, f, f / 60.0988 }'
        return
    fi
    local nbuild="$BUILD-native" profile capture
    profile="$(realpath "$BUILD")/$kind.profile"
    capture="$(realpath "$BUILD")/$kind.capture"
    rm -f "$capture"
    "$NESRUN" --verdict none --frames "$FRAMES" --profile "$profile" --capture-log "$capture" "$@" "$path" >/dev/null
    cmake -S . -B "$nbuild" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCYC_TESTS=OFF \
        -DCYC_TRANSLATE_ROM="$(realpath "$path")" -DCYC_TRANSLATE_PROFILE="$profile" \
        -DCYC_TRANSLATE_CAPTURE_LOG="$capture" >/dev/null
    cmake --build "$nbuild" -j"$(nproc)" --target nesrun_game >/dev/null
    # Side by side: the two runners take turns, so a busy spell of a shared
    # machine slows both; the ratio is the median of each turn's ratio.
    local runs="" nfps share ratio
    for _ in $(seq "$RUNS"); do
        runs="$runs $(fps_of "$NESRUN" --bench --verdict none --frames "$FRAMES" "$@" "$path")"
        runs="$runs,$(fps_of "$nbuild/nesrun_game" --bench --verdict none --frames "$FRAMES" "$@" "$path")"
    done
    fps=$(for r in $runs; do echo "${r%,*}"; done | median)
    nfps=$(for r in $runs; do echo "${r#*,}"; done | median)
    ratio=$(for r in $runs; do awk -v a="${r%,*}" -v b="${r#*,}" 'BEGIN { print b / a }'; done | median)
    share=$("$nbuild/nesrun_game" --verdict none --frames "$FRAMES" "$@" "$path" | sed -n 's/^compiled code: \([0-9.]*\)%.*/\1/p')
    awk -v k="$kind" -v i="$image" -v f="$fps" -v n="$nfps" -v r="$ratio" -v s="${share:-0}" \
        'BEGIN { printf "%-10s %-40s interpreter %8.1f fps  compiled %8.1f fps  %5.2fx  compiled cycles %5.1f%%\n", k, i, f, n, r, s }'
}

PAL_IMAGES="instr_test-v5/all_instrs.nes other/RasterDemo.NES spritecans-2011/spritecans.nes other/BladeBuster.nes
    stress/NEStress.NES"
if [ $PAL -eq 1 ] && [ $NATIVE -eq 1 ]; then
    for image in $PAL_IMAGES; do bench pal "$image" --pal; done
    exit 0
fi
# PAL against NTSC: the two timings of each image take turns RUNS times, so a
# busy spell of a shared machine slows both; the ratio is the median of each
# turn's ratio.
if [ $PAL -eq 1 ]; then
    logsum=0
    n=0
    for image in $PAL_IMAGES; do
        runs=""
        for _ in $(seq "$RUNS"); do
            runs="$runs $(fps_of "$NESRUN" --bench --verdict none --frames "$FRAMES" "$ROMS/$image")"
            runs="$runs,$(fps_of "$NESRUN" --bench --verdict none --frames "$FRAMES" --pal "$ROMS/$image")"
        done
        ntsc=$(for r in $runs; do echo "${r%,*}"; done | median)
        pal=$(for r in $runs; do echo "${r#*,}"; done | median)
        ratio=$(for r in $runs; do awk -v a="${r%,*}" -v b="${r#*,}" 'BEGIN { print b / a }'; done | median)
        awk -v i="$image" -v n="$ntsc" -v p="$pal" -v r="$ratio" \
            'BEGIN { printf "%-40s NTSC %8.1f fps  PAL %8.1f fps  PAL/NTSC %.3f\n", i, n, p, r }'
        logsum=$(awk -v s="$logsum" -v r="$ratio" 'BEGIN { print s + log(r) }')
        n=$((n + 1))
    done
    awk -v s="$logsum" -v n="$n" 'BEGIN { printf "geometric mean PAL/NTSC: %.3f\n", exp(s / n) }'
    exit 0
fi

bench cpu       instr_test-v5/all_instrs.nes
bench render    other/RasterDemo.NES
bench sprites   spritecans-2011/spritecans.nes
bench dmc       other/PCM.demo.wgraphics.nes
bench mmc3      other/BladeBuster.nes
bench game      "$BUILD/game/game.nes" --hold start@20-22 --hold right@60-1500 --hold left@1500-2300 \
    --hold right@2300-3000

if [ "$UNITS" = 1 ]; then
    cmake --build "$BUILD" -j"$(nproc)" --target cyc_benchmarks >/dev/null
    for b in ppu_run_bench ppu_unit_bench apu_bench clock_bench cpu_interp_bench boards_bench; do
        echo "== $b"
        "$BUILD/tools/bench/$b"
    done
fi
