#!/usr/bin/env bash
# A copy of the checkout with nothing beside it, as a new user's clone:
# play.sh's two configure steps succeed there, and test.sh refuses at once
# with one line naming the folder of the test ROMs, building nothing.
#   scripts/bare_clone_check.sh GAME.nes
# GAME.nes: an image for play.sh's Windows configure, which reads its header
# (test.sh gives the one its native build assembled). Configuring is enough:
# the builds themselves are the ones test.sh makes anyway.
set -euo pipefail
cd "$(dirname "$0")/.."
ROM="$(realpath -- "$1")"
WORK="$(mktemp -d "${TMPDIR:-/tmp}/cyc-bare.XXXXXX")"
trap 'rm -rf "$WORK"' EXIT
COPY="$WORK/clone"  # ../shared is $WORK/shared: absent
mkdir "$COPY"
# The files a clone would have: the tracked ones and new ones not ignored, as
# they stand in the working tree (uncommitted changes count).
if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  git ls-files -z --cached --others --exclude-standard |
    while IFS= read -r -d '' f; do [ -e "$f" ] && printf '%s\0' "$f"; done |
    tar --null -T - -cf - | tar -xf - -C "$COPY"
else
  tar --exclude=./build -cf - . | tar -xf - -C "$COPY"
fi

FAIL=0
# First, on the untouched copy, test.sh: it must stop before it installs or
# builds anything (a time limit guards against its running the whole suite
# in the copy).
status=0
timeout 60 bash "$COPY/scripts/test.sh" >"$WORK/test.out" 2>"$WORK/test.err" </dev/null || status=$?
expected="test.sh: the tests need the public test ROMs in $WORK/shared/testroms, which does not exist"
if [ "$status" -eq 0 ] || [ "$status" -eq 124 ] || [ -s "$WORK/test.out" ] ||
  [ "$(cat "$WORK/test.err")" != "$expected" ] || [ -e "$COPY/build" ]; then
  echo "bare clone: test.sh did not refuse at once with the test ROMs' folder (status $status):" >&2
  cat "$WORK/test.out" "$WORK/test.err" | tail -n 30 >&2
  FAIL=1
fi

if ! CYC_PLAY_CONFIGURE_ONLY=1 bash "$COPY/scripts/play.sh" "$ROM" >"$WORK/play.log" 2>&1; then
  echo "bare clone: play.sh's configure steps failed:" >&2
  tail -n 30 "$WORK/play.log" >&2
  FAIL=1
fi
[ "$FAIL" -ne 0 ] || echo "bare clone: play.sh configures, test.sh refuses without the test ROMs"
exit $FAIL
