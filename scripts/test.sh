#!/usr/bin/env bash
# Installs what is missing, builds both targets and runs every test. The
# tests read the public test ROMs in ../shared/testroms beside the checkout.
set -euo pipefail
cd "$(dirname "$0")/.."
# Without them no test can run: stop before installing or building anything.
TESTROMS="$(cd .. && pwd)/shared/testroms"
if [ ! -d "$TESTROMS" ]; then
  echo "test.sh: the tests need the public test ROMs in $TESTROMS, which does not exist" >&2
  exit 2
fi
bash scripts/install-deps.sh
JOBS=$(nproc)
FAIL=0

# The optimised builds here exist to run the tests once (quick_build.sh).
source scripts/quick_build.sh

# Native build: runtime, tools and all tests.
cmake -S . -B build/native -G Ninja "${QUICK[@]}"
cmake --build build/native -j"$JOBS"
(cd build/native && ctest -j"$JOBS" --output-on-failure) || FAIL=1

# A copy of the checkout with nothing beside it: play.sh's configure steps
# succeed there (with the image the native build just assembled) and this
# script refuses at once.
bash scripts/bare_clone_check.sh build/native/game/game.nes || FAIL=1

# Sanitized build of the tests that feed outside input (headers, images,
# states) and of the runner with its command-line tests. The units at -O1
# with line tables only (reports keep file and line, asserts stay on): the
# tests run in half the time that -O0 takes. Then the libFuzzer targets
# (clang, AddressSanitizer and UBSan): a fixed number of executions of each
# from its committed seeds.
sanitized() {
  local status=0
  cmake -S . -B build/asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCYC_SANITIZE=ON \
    "-DCMAKE_CXX_FLAGS_DEBUG=-O1 -g1" "-DCMAKE_C_FLAGS_DEBUG=-O1 -g1" &&
    cmake --build build/asan -j"$JOBS" --target cyc_sanitize_tests &&
    (cd build/asan && ctest -j"$JOBS" --output-on-failure -L sanitize) || status=1
  bash scripts/fuzz.sh ci || status=1
  return $status
}

# Windows build: the same runtime and tools cross-compiled with mingw-w64;
# the tests labelled "windows" run under Wine. The native translator and
# runner translate and profile the image whose compiled code a Windows test
# runs; the native logo drawer makes the program's logo.
cmake -S . -B build/win64 -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/mingw64.cmake "${QUICK[@]}" \
  -DCYC_NATIVE_NESRUN="$PWD/build/native/tools/runner/nesrun" \
  -DCYC_NATIVE_NESTRANS="$PWD/build/native/tools/translator/nestrans" \
  -DCYC_NATIVE_LOGO="$PWD/build/native/tools/logo/oxlo_logo"
cmake --build build/win64 -j"$JOBS"
export WINEDEBUG=-all WINEPREFIX="$PWD/build/wineprefix"
# Create the prefix once before the tests start Wine in parallel: several
# first starts racing on a fresh prefix can lose their server connection.
wineboot --init >/dev/null 2>&1 || true
wineserver -w || true
# The display tests' prefix (tests/app/with_display.sh) starts as a copy:
# a first start of its own would hold up their chain by half a minute.
[ -e build/wineprefix-desktop ] || cp -a "$WINEPREFIX" build/wineprefix-desktop
# One Wine server for the whole run: by default it ends 3 s after its last
# program, and a program that connects while it ends loses it ("wine client
# error:0: recvmsg: Connection reset by peer"); tests start Wine at any
# moment, so one can start just then.
wineserver -p </dev/null >/dev/null 2>&1 || true
# The desktop tests run one at a time and mostly wait on their display: the
# sanitized build, its tests and the fuzz runs take the processors they
# leave, at a lower priority so that the Windows tests keep theirs. Their
# output follows the Windows tests'.
SANITIZED_LOG=build/sanitized.log
(renice -n 10 -p "$BASHPID" >/dev/null 2>&1 || true; sanitized) >"$SANITIZED_LOG" 2>&1 </dev/null &
SANITIZED=$!
(cd build/win64 && ctest -j"$JOBS" --output-on-failure) || FAIL=1
wineserver -k || true
wait "$SANITIZED" || FAIL=1
cat "$SANITIZED_LOG"

exit $FAIL
