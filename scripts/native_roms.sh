#!/usr/bin/env bash
# Compiled code against the interpreter over the whole ROM table
# (tests/tools/roms.txt): every image is translated with the profile of one
# interpreter run and run again by a runner linked with that code, with the
# same options. Verdict line, every frame's picture hash, CPU RAM, work RAM
# and audio must be identical, and compiled code must have run.
# Usage: scripts/native_roms.sh [--profile run|play|none] [jobs] [pattern]
#   --profile: what the translation starts from besides the vectors: the
#     table run's own profile (run, the default), the profile play.sh takes
#     (1,800 frames without input: play), or nothing (none).
#   pattern: only images whose path matches this grep pattern.
#   A report goes to build/native-roms/report.txt; the last lines give the
#   compiled share of the CPU cycles over the runs (median, worst five).
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT="$PWD"
PROFILE_KIND=run
if [ "${1:-}" = --profile ]; then
    PROFILE_KIND=${2:-}
    shift 2 || true
fi
case "$PROFILE_KIND" in
    run | play | none) ;;
    *) echo "native_roms.sh: --profile takes run, play or none" >&2; exit 2 ;;
esac
JOBS=${1:-$(nproc)}
TESTROMS=${CYC_TESTROMS:-$ROOT/../shared/testroms}
OUT="$ROOT/build/native-roms"
mkdir -p "$OUT"

# Unique images; one worker list per job.
grep -v '^[[:space:]]*\(#\|$\)' tests/tools/roms.txt | awk -F'|' '$4 !~ /^[ \t]*skip[ \t]*$/ {gsub(/^[ \t]+|[ \t]+$/, "", $1); print $1}' | sort -u |
    grep -e "${2:-.}" >"$OUT/images.txt"
split -n "r/$JOBS" -d "$OUT/images.txt" "$OUT/list."

# The interpreter runner and the translator, built once.
cmake -S . -B "$OUT/base" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCYC_TESTS=OFF -DCYC_LTO=OFF >/dev/null
cmake --build "$OUT/base" -j"$JOBS" --target nesrun nestrans >/dev/null
NESRUN="$OUT/base/tools/runner/nesrun"

# Runs every table line of one image with both runners and compares.
check_image() {
    local image=$1 build=$2 dir=$3
    local path="$TESTROMS/$image"
    local first_opts=""
    mkdir -p "$dir"
    grep -F "$image" tests/tools/roms.txt | grep -v '^[[:space:]]*#' | while IFS='|' read -r rom frames mode expect opts _; do
        rom=$(echo "$rom" | xargs)
        [ "$rom" = "$image" ] || continue
        echo "$(echo "$frames" | xargs)|$(echo "$mode" | xargs)|$(echo "$opts" | sed -e 's/^[[:space:]]*//' -e 's/[[:space:]]*$//')"
    done >"$dir/runs.txt"
    local n=0
    while IFS='|' read -r frames mode opts; do
        opts=$(echo "$opts" | sed -e 's/@win//g' -e 's/@tag=[^ ]*//g' -e 's/^-$//')
        # The whole report (not --quiet): its compiled-code line gives the share.
        local args=(--frames "$frames" --verdict "$mode" --hash --ram "$dir/ram" --wav "$dir/wav")
        # Options as the table writes them, quoted arguments kept whole.
        local extra=()
        mapfile -t extra < <(printf '%s' "$opts" | xargs -r -n1 printf '%s\n')
        # Work RAM is compared where the run has some (the runner refuses
        # --wram otherwise; the $6000 protocol adds it).
        "$NESRUN" --frames 1 --verdict "$mode" "${extra[@]}" "$path" >"$dir/probe.txt" 2>&1 || true
        grep -q 'work RAM 0 KiB' "$dir/probe.txt" || args+=(--wram "$dir/wram")
        if [ $n -eq 0 ]; then
            local profile="$dir/profile"
            case "$PROFILE_KIND" in
                run) "$NESRUN" "${args[@]}" "${extra[@]}" --profile "$profile" "$path" >/dev/null 2>&1 || true ;;
                play) "$NESRUN" --quiet --verdict none --frames 1800 --profile "$profile" "$path" >/dev/null 2>&1 || true ;;
                none) profile="" ;;
            esac
            if ! cmake -S "$ROOT" -B "$build" -DCYC_TRANSLATE_ROM="$path" -DCYC_TRANSLATE_PROFILE="$profile" >"$dir/build.log" 2>&1 ||
               ! cmake --build "$build" --target nesrun_game >>"$dir/build.log" 2>&1; then
                echo "BUILD FAILED $image"
                return
            fi
        fi
        "$NESRUN" "${args[@]}" "${extra[@]}" "$path" >"$dir/interp.txt" 2>&1 || true
        for f in ram wram wav; do [ -f "$dir/$f" ] && mv "$dir/$f" "$dir/$f.interp"; done
        "$build/nesrun_game" "${args[@]}" "${extra[@]}" "$path" >"$dir/native.txt" 2>&1 || true
        local share
        share=$(sed -n 's/^compiled code: \([0-9.]*\)%.*/\1/p' "$dir/native.txt")
        local same=1
        diff <(grep -v '^compiled code' "$dir/interp.txt") <(grep -v '^compiled code' "$dir/native.txt") >/dev/null || same=0
        for f in ram wram wav; do
            if [ -f "$dir/$f.interp" ] || [ -f "$dir/$f" ]; then cmp -s "$dir/$f.interp" "$dir/$f" || same=0; fi
        done
        local verdict
        verdict=$(grep '^verdict:' "$dir/native.txt" | head -1)
        if [ $same -eq 1 ] && [ -n "$share" ]; then
            echo "SAME $image [$opts] compiled ${share}% | $verdict"
        elif [ $same -eq 1 ]; then
            echo "SAME-NO-COMPILED $image [$opts] compiled 0% | $verdict"
        else
            echo "DIFFERENT $image [$opts] | $verdict"
        fi
        n=$((n + 1))
    done <"$dir/runs.txt"
}

worker() {
    local list=$1 k=$2
    local build="$OUT/w$k"
    cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCYC_TESTS=OFF -DCYC_LTO=OFF >/dev/null
    while read -r image; do
        check_image "$image" "$build" "$OUT/runs/$(echo "$image" | tr '/' '_')"
    done <"$list"
}

k=0
for list in "$OUT"/list.*; do
    worker "$list" $k >"$OUT/result.$k" &
    k=$((k + 1))
done
wait
cat "$OUT"/result.* | sort >"$OUT/report.txt"
rm -f "$OUT"/list.* "$OUT"/result.*
echo "runs: $(wc -l <"$OUT/report.txt")"
for kind in SAME SAME-NO-COMPILED DIFFERENT "BUILD FAILED"; do
    echo "$kind: $(grep -c "^$kind " "$OUT/report.txt" || true)"
done
# The compiled share of each compared run, lowest first.
sed -n 's/^SAME[^ ]* \([^ ]*\) \(\[[^]]*\]\) compiled \([0-9.]*\)%.*/\3 \1 \2/p' "$OUT/report.txt" | sort -n -k1,1 >"$OUT/shares.txt"
if [ -s "$OUT/shares.txt" ]; then
    awk -v kind="$PROFILE_KIND" '{ v[NR] = $1 } END {
        m = (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2
        printf "compiled share (profile: %s) over %d runs: median %.1f%%, worst five:\n", kind, NR, m }' "$OUT/shares.txt"
    head -5 "$OUT/shares.txt" | sed 's/^/  /'
fi
grep -E '^(DIFFERENT|BUILD FAILED)' "$OUT/report.txt" || true
! grep -qE '^(DIFFERENT|BUILD FAILED)' "$OUT/report.txt"
