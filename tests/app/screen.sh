# Screenshot checks for the end-to-end scripts (sourced). The caller sets
# SCREEN_SHOTS (where screenshots are kept) and SCREEN_APP to the process id
# of the program it starts, which is ended with the script. Colours are
# compared as "r,g,b" samples, never by reading text.

SCREEN_W=1280
# Programs run under Wine through this, which runs one again when Wine itself failed.
WINE_RUN=$(dirname "${BASH_SOURCE[0]}")/../../cmake/wine_run.sh
SCREEN_TMP=$(mktemp -d)
SCREEN_APP=""
mkdir -p "$SCREEN_SHOTS"
trap '[ -n "$SCREEN_APP" ] && kill "$SCREEN_APP" 2>/dev/null; rm -rf "$SCREEN_TMP"' EXIT

# The colour at x,y of a fresh screenshot of the whole display.
screen_sample() {
  import -silent -window root -depth 8 "rgb:$SCREEN_TMP/shot.rgb"
  od -An -tu1 -j $((($2 * SCREEN_W + $1) * 3)) -N3 "$SCREEN_TMP/shot.rgb" | awk '{print $1","$2","$3}'
}

# Every wait below ends as soon as what it waits for shows; its limit only
# guards against a hang, so it is generous: a busy machine runs Wine and the
# program slowly.
SCREEN_WAIT=${SCREEN_WAIT:-180}

# screen_expect NAME X Y R,G,B: waits up to SCREEN_WAIT seconds for the
# colour, keeps a screenshot named after the check, and ends the script when
# it never shows.
screen_expect() {
  local what=$1 x=$2 y=$3 want=$4 got=""
  local end=$((SECONDS + SCREEN_WAIT))
  while :; do
    got=$(screen_sample "$x" "$y")
    if [ "$got" = "$want" ] || [ "$SECONDS" -ge "$end" ]; then break; fi
    sleep 0.2
  done
  import -silent -window root "$SCREEN_SHOTS/${what// /-}.png"
  if [ "$got" != "$want" ]; then
    echo "FAIL $what: ($x,$y) is $got, expected $want" >&2
    exit 1
  fi
  echo "ok   $what: ($x,$y) $got"
}

# screen_window TITLE_PATTERN: the id of the window whose title matches, once it shows.
screen_window() {
  local wid
  wid=$(timeout "$SCREEN_WAIT" xdotool search --sync --name "$1" | head -1)
  [ -n "$wid" ] || { echo "FAIL no window matching $1 appeared" >&2; exit 1; }
  echo "$wid"
}

# screen_wait_until WHAT COMMAND...: runs the command every 0.2 s until it
# succeeds, for up to SCREEN_WAIT seconds; ends the script when it never does.
screen_wait_until() {
  local what=$1 end=$((SECONDS + SCREEN_WAIT))
  shift
  until "$@"; do
    if [ "$SECONDS" -ge "$end" ]; then
      echo "FAIL $what" >&2
      exit 1
    fi
    sleep 0.2
  done
}

# screen_exited WHAT: waits up to SCREEN_WAIT seconds for SCREEN_APP to end
# with status 0.
screen_exited() {
  local pid=$SCREEN_APP what=$1 rc end=$((SECONDS + SCREEN_WAIT))
  while kill -0 "$pid" 2>/dev/null && [ "$SECONDS" -lt "$end" ]; do
    sleep 0.1
  done
  if kill -0 "$pid" 2>/dev/null; then
    echo "FAIL $what did not end the program" >&2
    exit 1
  fi
  wait "$pid" && rc=0 || rc=$?
  SCREEN_APP=""
  [ "$rc" = 0 ] || { echo "FAIL the program exited with $rc after $what" >&2; exit 1; }
  echo "ok   $what ends the program"
}
