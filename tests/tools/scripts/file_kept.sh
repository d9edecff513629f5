#!/bin/sh
# Runs a command that must leave FILE byte for byte as it was. Exits with
# the command's status, or 9 when the command changed or removed the file.
#   file_kept.sh FILE COMMAND ARGS...
f=$1
shift
copy=$(mktemp) || exit 8
cp "$f" "$copy" || exit 8
"$@"
rc=$?
cmp -s "$f" "$copy" || rc=9
rm -f "$copy"
exit $rc
