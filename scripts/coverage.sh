#!/usr/bin/env bash
# The translator's coverage over the ROM table (tests/tools/roms.txt): for
# each image, the share of CPU cycles of its first table run that compiled
# code would run, when translated with no profile and with the profile
# play.sh takes (1,800 frames without input). Nothing is compiled: nestrans
# lists its instruction starts (--entries) and nesrun_coverage runs the
# table run with compiled code entered exactly there (see
# tools/runner/coverage_descriptor.cpp), so the shares are those that
# nesrun_game would print.
# Usage: scripts/coverage.sh [jobs] [pattern]
#   NESTRANS=path measures another translator build; COVERAGE_BUILD=dir
#   builds the runners there (default build/coverage/build).
#   The table goes to build/coverage/coverage.txt: image, share with no
#   profile, share with the play profile; then per column the median and
#   the five lowest.
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT="$PWD"
JOBS=${1:-$(nproc)}
TESTROMS=${CYC_TESTROMS:-$ROOT/../shared/testroms}
OUT="$ROOT/build/coverage"
BUILD=${COVERAGE_BUILD:-$OUT/build}
mkdir -p "$OUT/runs"

cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCYC_TESTS=OFF -DCYC_LTO=OFF >/dev/null
cmake --build "$BUILD" -j"$JOBS" --target nesrun nestrans nesrun_coverage >/dev/null
export NESRUN="$BUILD/tools/runner/nesrun" COVRUN="$BUILD/tools/runner/nesrun_coverage"
export NESTRANS=${NESTRANS:-$BUILD/tools/translator/nestrans} TESTROMS OUT

# The first table line of every image that runs: path|frames|verdict|options.
grep -v '^[[:space:]]*\(#\|$\)' tests/tools/roms.txt | awk -F'|' '$4 !~ /^[ \t]*skip[ \t]*$/ {
    for (i = 1; i <= 5; i++) gsub(/^[ \t]+|[ \t]+$/, "", $i)
    gsub(/@win|@tag=[^ ]*/, "", $5); if ($5 == "-") $5 = ""
    if (!seen[$1]++) print $1 "|" $2 "|" $3 "|" $5 }' | grep -e "${2:-.}" >"$OUT/images.txt"

measure() {
    local image frames mode opts
    IFS='|' read -r image frames mode opts <<<"$1"
    local path="$TESTROMS/$image" dir="$OUT/runs/$(echo "$image" | tr '/' '_')"
    mkdir -p "$dir/src"
    local extra=()
    mapfile -t extra < <(printf '%s' "$opts" | xargs -r -n1 printf '%s\n')
    "$NESRUN" --quiet --verdict none --frames 1800 --profile "$dir/play.profile" "$path" >/dev/null 2>&1 || true
    local line="$image"
    for kind in none play; do
        local args=("$path" "$dir/src" --entries "$dir/$kind.entries")
        [ $kind = play ] && args+=(--profile "$dir/play.profile")
        "$NESTRANS" "${args[@]}" >"$dir/$kind.nestrans.txt" 2>&1 || true
        local share
        share=$(CYC_COVERAGE_ENTRIES="$dir/$kind.entries" "$COVRUN" --frames "$frames" --verdict "$mode" \
            "${extra[@]}" "$path" 2>/dev/null | sed -n 's/^compiled code: \([0-9.]*\)%.*/\1/p')
        line="$line ${share:-0.0}"
    done
    rm -rf "$dir/src"
    echo "$line"
}
export -f measure
tr '\n' '\0' <"$OUT/images.txt" | xargs -0 -P "$JOBS" -I{} bash -c 'measure "$1"' _ {} | sort >"$OUT/coverage.txt"

echo "images: $(wc -l <"$OUT/coverage.txt")"
for col in 2 3; do
    name=$([ $col = 2 ] && echo "no profile" || echo "play.sh profile")
    sort -n -k$col,$col "$OUT/coverage.txt" | awk -v c=$col -v name="$name" '{ v[NR] = $c; img[NR] = $1 } END {
        m = (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2
        printf "%s: median %.1f%%, lowest:", name, m
        for (i = 1; i <= 5 && i <= NR; i++) printf " %s %.1f%%", img[i], v[i]
        printf "\n" }'
done
