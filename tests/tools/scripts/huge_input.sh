#!/bin/sh
# Runs a command while FILE is a huge sparse file (4 GiB + 100 bytes that
# take no disk), under a memory ceiling of KB kibibytes (0: none), and
# removes the file afterwards. Exits with the command's status, or 9 when
# the command changed the file.
#   huge_input.sh KB FILE COMMAND ARGS...
kb=$1
f=$2
shift 2
truncate -s 4294967396 "$f" || exit 8
(
  if [ "$kb" != 0 ]; then ulimit -v "$kb" || exit 8; fi
  exec "$@"
)
rc=$?
size=$(stat -c %s "$f")
rm -f "$f"
[ "$size" = 4294967396 ] || exit 9
exit $rc
