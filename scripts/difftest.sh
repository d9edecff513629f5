#!/usr/bin/env bash
# Generated programs (tools/progen) on every path of the machine, offline:
# fresh seeds for a given time, spread over jobs. Each difference prints
# its seed, the two setups, the frame and the first field that differs;
# the programs that differ are written (image and listing) to
# build/difftest/found.
# Usage: scripts/difftest.sh [--compiled] [--tiers] [--region ntsc|pal] [minutes] [jobs] [first-seed]
#   The programs of odd seeds run with mod changes made inside their frames
#   (ROM-read overrides, PRG, RAM and CHR pokes; nesdiff --mods).
#   Without --compiled: every fast path against all plain paths (with
#   --tiers, also each tier's fast path alone, every program).
#   With --compiled: every program is also translated into a runner of its
#   own, in turn with the profile of an interpreter run and from its
#   vectors alone, and compiled code is compared with the interpreter and
#   the plain paths (a program takes tens of seconds a job).
#   --region: programs for that region only (default: both, as the
#   generator picks).
#   first-seed: where the seeds start (default: a random one, printed);
#   job j takes the seeds from first-seed + j * 2^32 on.
#   The report goes to build/difftest/report.txt.
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT="$PWD"
COMPILED=0
TIERS=()
REGION=()
while [ $# -gt 0 ]; do
    case "$1" in
        --compiled) COMPILED=1 ;;
        --tiers) TIERS=(--tiers) ;;
        --region) REGION=(--region "$2"); shift ;;
        *) break ;;
    esac
    shift
done
MINUTES=${1:-10}
JOBS=${2:-$(nproc)}
FIRST=${3:-$(( $(od -An -N6 -tu8 /dev/urandom | tr -d ' ') & 0xFFFFFFFFFFFF ))}
OUT="$ROOT/build/difftest"
mkdir -p "$OUT/found"
# The report is of this run only: no job file of an earlier one with more jobs.
rm -f "$OUT"/job*.txt "$OUT/report.txt"
echo "difftest: $MINUTES minutes on $JOBS jobs from seed $FIRST$([ $COMPILED = 1 ] && echo ', compiled code')${REGION[1]:+, ${REGION[1]} only}"

cmake -S . -B "$OUT/base" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCYC_TESTS=OFF -DCYC_LTO=OFF >/dev/null
cmake --build "$OUT/base" -j"$JOBS" --target nesdiff nesgen nesrun >/dev/null
BASE="$OUT/base/tools"

# One job of plain-against-fast runs.
tiers_job() {
    local j=$1
    "$BASE/nesdiff/nesdiff" --seed $((FIRST + j * 4294967296)) --minutes "$MINUTES" --write "$OUT/found" \
        "${TIERS[@]}" "${REGION[@]}" >"$OUT/job$j.txt" 2>&1 || true
}

# One job of compiled runs: a build folder of its own, reconfigured for
# every program (the image's size may change the translated banks).
compiled_job() {
    local j=$1 seed=$((FIRST + j * 4294967296)) dir="$OUT/job$j" n=0
    local end=$(($(date +%s) + MINUTES * 60))
    mkdir -p "$dir"
    : >"$OUT/job$j.txt"
    while [ "$(date +%s)" -lt "$end" ]; do
        local image="$dir/program.nes" summary profile="" kind=vectors
        summary=$("$BASE/progen/nesgen" "$seed" "$image" "${REGION[@]}")
        local region phase
        region=$(echo "$summary" | grep -q ' PAL ' && echo --pal || true)
        phase=$(echo "$summary" | sed -n 's/.* phase \([0-9]\).*/\1/p')
        if [ $((n % 2)) -eq 0 ]; then
            profile="$dir/program.profile"
            kind=profile
            "$BASE/runner/nesrun" --quiet --verdict none --frames 300 $region --phase "$phase" \
                --profile "$profile" "$image" >/dev/null 2>&1 || true
        fi
        if cmake -S "$ROOT" -B "$dir/build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCYC_TESTS=OFF \
            -DCYC_LTO=OFF -DCYC_TRANSLATE_ROM="$image" -DCYC_TRANSLATE_PROFILE="$profile" >"$dir/build.log" 2>&1 &&
            cmake --build "$dir/build" --target nesdiff_game >>"$dir/build.log" 2>&1; then
            "$dir/build/nesdiff_game" --compiled --verbose --seed "$seed" --write "$OUT/found" "${REGION[@]}" \
                | sed "s/^/[$kind] /" >>"$OUT/job$j.txt" 2>&1 || true
        else
            echo "BUILD FAILED seed $seed (see $dir/build.log)" >>"$OUT/job$j.txt"
            cp "$image" "$OUT/found/build_failed_$seed.nes"
        fi
        n=$((n + 1))
        seed=$((seed + 1))
    done
}

for j in $(seq 0 $((JOBS - 1))); do
    if [ $COMPILED = 1 ]; then compiled_job "$j" & else tiers_job "$j" & fi
done
wait

cat "$OUT"/job*.txt >"$OUT/report.txt"
grep -E '^(\[[a-z]*\] )?(DIFFERENT|REFUSED|NOT COMPILED|BUILD FAILED|differs)' "$OUT/report.txt" || true
programs=$(grep -c -E '^(\[[a-z]*\] )?programs:' "$OUT/report.txt" || true)
if [ $COMPILED = 1 ]; then
    echo "programs: $programs, differing: $(grep -c -E '^\[[a-z]*\] differs' "$OUT/report.txt" || true)"
else
    awk -F'[:,]' '/^programs:/ { p += $2; d += $4 } END { printf "programs: %d, differing: %d\n", p, d }' "$OUT/report.txt"
fi
