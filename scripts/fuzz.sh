#!/usr/bin/env bash
# The libFuzzer targets (tests/fuzz), built with clang, AddressSanitizer and
# UBSan in build/fuzz.
#   bash scripts/fuzz.sh ci                 every target for its fixed CI budget
#   bash scripts/fuzz.sh run [SECONDS] [NAME...]
#                                           longer runs (default 600 s each, all
#                                           targets, one job per core); found
#                                           inputs stay in build/fuzz/long/NAME
#   bash scripts/fuzz.sh seeds              rewrite the committed seed corpora
set -euo pipefail
cd "$(dirname "$0")/.."
JOBS=$(nproc)
B=build/fuzz

cmake -S . -B $B -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCYC_FUZZ=ON \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ >/dev/null

case "${1:-ci}" in
ci)
  cmake --build $B -j"$JOBS" --target cyc_fuzz_targets
  (cd $B && ctest -j"$JOBS" --output-on-failure -L fuzz)
  ;;
run)
  seconds=${2:-600}
  shift $(( $# < 2 ? $# : 2 ))
  cmake --build $B -j"$JOBS" --target cyc_fuzz_targets
  status=0
  while read -r name exe corpus; do
    if [ $# -gt 0 ] && [[ " $* " != *" $name "* ]]; then continue; fi
    mkdir -p "$B/long/$name"
    echo "== $name: $seconds s"
    "$exe" -max_total_time="$seconds" -fork="$JOBS" -timeout=60 \
      -artifact_prefix="$B/long/$name/" "$B/long/$name" "$corpus" || status=1
  done < $B/fuzz_targets.txt
  exit $status
  ;;
seeds)
  cmake --build $B -j"$JOBS" --target fuzz_seeds
  rm -rf tests/fuzz/corpus/board tests/fuzz/corpus/image tests/fuzz/corpus/state tests/fuzz/corpus/disk
  mkdir -p tests/fuzz/corpus/board tests/fuzz/corpus/image tests/fuzz/corpus/state tests/fuzz/corpus/disk
  $B/tests/fuzz/fuzz_seeds tests/fuzz/corpus
  ;;
*)
  echo "usage: bash scripts/fuzz.sh [ci | run [SECONDS] [NAME...] | seeds]" >&2
  exit 2
  ;;
esac
