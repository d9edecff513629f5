#!/usr/bin/env bash
# wine_run.sh against a stand-in for Wine that fails as told: a run that Wine
# itself failed is run once more, with one line saying so, and only the
# second run's output and status count; a program that fails on its own, or
# whose output merely mentions Wine, runs once and its failure stands.
#   wine_run_test.sh WINE_RUN_SH
set -euo pipefail
wine_run=$1
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

# The stand-in: each call counts itself in $tmp/calls and takes the next
# line of $tmp/script: "EXIT STDERR_LINE" (the line may be empty); it prints
# "partial" on the first call and "ran ARGS" on the others, plus whatever it
# reads from its standard input.
cat >"$tmp/wine" <<'EOF'
#!/usr/bin/env bash
dir=$(dirname "$0")
echo x >>"$dir/calls"
n=$(wc -l <"$dir/calls")
line=$(sed -n "${n}p" "$dir/script")
code=${line%% *}
message=${line#* }
[ "$n" = 1 ] && echo partial || echo "ran $*"
[ -t 0 ] || cat
[ "$line" = "$code" ] || [ -z "$message" ] || echo "$message" >&2
exit "$code"
EOF
chmod +x "$tmp/wine"
export WINE_RUN_WINE="$tmp/wine"

fail=0
# case NAME WANT_EXIT WANT_CALLS WANT_OUT AGAIN SCRIPT_LINES...: runs
# "wine_run.sh prog.exe a b" with "input" on its standard input; AGAIN says
# whether the run-again line must be in its error output.
case_() {
  local name=$1 want_rc=$2 want_calls=$3 want_out=$4 again=$5 rc
  shift 5
  rm -f "$tmp/calls"
  printf '%s\n' "$@" >"$tmp/script"
  echo input | "$wine_run" prog.exe a b >"$tmp/out" 2>"$tmp/err" && rc=0 || rc=$?
  local calls out said=no
  calls=$(wc -l <"$tmp/calls")
  out=$(cat "$tmp/out")
  grep -qx "wine failed (.*): running prog.exe again" "$tmp/err" && said=yes
  if [ "$rc" != "$want_rc" ] || [ "$calls" != "$want_calls" ] || [ "$out" != "$want_out" ] || [ "$said" != "$again" ]; then
    echo "FAIL $name: exit $rc (want $want_rc), $calls runs (want $want_calls), run-again line: $said (want $again)"
    echo "  output: $out"
    sed 's/^/  error output: /' "$tmp/err"
    fail=1
  else
    echo "ok   $name"
  fi
}

# Wine's own failures: run again, once; the first run's output is dropped
# (and the input it read is gone).
again="ran prog.exe a b"
case_ "lost server connection" 0 2 "$again" yes "1 wine client error:0: recvmsg: Connection reset by peer" "0"
case_ "protocol error" 0 2 "$again" yes "1 wine client error:4: write: Broken pipe" "0"
case_ "no server" 0 2 "$again" yes "1 wine: could not exec wineserver" "0"
case_ "server never started" 0 2 "$again" yes "1 wine: for some mysterious reason, the wine server never started." "0"
case_ "server unreachable" 0 2 "$again" yes "1 wine: a wine server seems to be running, but I cannot connect to it." "0"
case_ "killed after the failure" 0 2 "$again" yes "137 wine client error:0: read: Connection reset by peer" "0"
# The second run's result stands, whatever it is: never a third run.
case_ "fails twice" 1 2 "ran prog.exe a b" yes "1 wine client error:0: recvmsg: Connection reset by peer" \
  "1 wine client error:0: recvmsg: Connection reset by peer" "0"
case_ "then fails on its own" 3 2 "ran prog.exe a b" yes "1 wine client error:0: recvmsg: Connection reset by peer" \
  "3 [  FAILED  ] Suite.Test"

# The program's own results: one run, passed through as they are.
case_ "passes" 0 1 $'partial\ninput' no "0"
case_ "fails on its own" 3 1 $'partial\ninput' no "3 [  FAILED  ] Suite.Test" "0"
case_ "fails silently" 1 1 $'partial\ninput' no "1" "0"
case_ "crashes" 139 1 $'partial\ninput' no "139 wine: Unhandled page fault on read access to 0000000000000000" "0"
case_ "says Connection reset by peer itself" 1 1 $'partial\ninput' no "1 recvmsg: Connection reset by peer" "0"
case_ "mentions the wine client error" 1 1 $'partial\ninput' no "1 expected no 'wine client error:' line" "0"
case_ "mentions wineserver" 1 1 $'partial\ninput' no "1 test: wineserver -k ended the run" "0"
case_ "Wine's message after a pass" 0 1 $'partial\ninput' no "0 wine client error:0: recvmsg: Connection reset by peer" "0"

# A signal to the wrapper ends the program it runs, and that run is not
# repeated, whatever Wine says as it ends.
cat >"$tmp/wine" <<EOF
#!/usr/bin/env bash
echo x >>"$tmp/calls"
sleep 1000 &
trap 'kill \$!; echo "wine client error:0: read: Connection reset by peer" >&2; exit 1' TERM
echo \$\$ >"$tmp/pid"
wait
EOF
rm -f "$tmp/pid" "$tmp/calls"
"$wine_run" prog.exe </dev/null >/dev/null 2>&1 &
wrapper=$!
for _ in $(seq 600); do [ -s "$tmp/pid" ] && break; sleep 0.1; done
kill "$wrapper"
# Both end within a minute (a guard against a hang; they end at once).
end=$((SECONDS + 60))
while { kill -0 "$wrapper" || kill -0 "$(cat "$tmp/pid")"; } 2>/dev/null && [ "$SECONDS" -lt "$end" ]; do
  sleep 0.1
done
gone=yes
kill -0 "$(cat "$tmp/pid")" 2>/dev/null && gone=no
kill -0 "$wrapper" 2>/dev/null && kill -9 "$wrapper"
wait "$wrapper" && rc=0 || rc=$?
calls=$(wc -l <"$tmp/calls")
if [ "$gone" = yes ] && [ "$calls" = 1 ] && [ "$rc" != 0 ]; then
  echo "ok   ending the wrapper ends the program, once"
else
  echo "FAIL ending the wrapper: the program ended: $gone, runs: $calls, exit $rc"
  kill "$(cat "$tmp/pid")" 2>/dev/null || true
  fail=1
fi
exit $fail
