#!/usr/bin/env bash
# Runs the main job once in one mode and checks its report.
#   run_main_job.sh path/to/vorn_demo path/to/vorn_test_server MODE game.jsonl
# Modes that must pass (every event acknowledged, every module answered, exit 0):
#   embedded   the built-in game against the embedded server
#   script     the Dart script game.jsonl
#   separate   against vorn_test_server as a process of its own, stopped by SIGTERM
#   filter     with the sampling filter: each upload path is counted on its own line (the device
#              keeps the sampled events or reports them to the sampled-out path, at random)
#   kept       two runs in one kept app folder: sdk.log keeps both, each under its own header
# Modes whose report must say what went wrong (exit 1):
#   worker-500, worker-garbage   the experiment worker fails every request: the variants are the
#                                client's own allocation, and no "every module answered"
#   unreadable-db                the database cannot be read: no row counts, the error instead
#   nothing-acked                the server is down: nothing acknowledged, so no rates
set -euo pipefail
demo="$1"
server="$2"
mode="$3"
script="$4"
work="$(mktemp -d)"
spid=""
cleanup() {
  if [ -n "$spid" ]; then kill -TERM "$spid" 2>/dev/null || true; wait "$spid" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "FAIL ($mode): $*"; exit 1; }

# Starts vorn_test_server with the given arguments; sets spid and base. Its first line of output
# ("listening <base URL>") is read from a FIFO, so this returns once the server listens. Its
# standard input is a FIFO held open here, which is no terminal: the server must still run on
# until it gets a signal.
start_server() {
  mkfifo "$work/server.in" "$work/server.out"
  exec 3<>"$work/server.in"
  "$server" --key-table "$work/keys.json" "$@" <"$work/server.in" >"$work/server.out" 2>"$work/server.err" 3>&- &
  spid=$!
  exec 4<"$work/server.out"
  local first=""
  read -r -t 30 first <&4 || true
  base="${first#listening }"
  [ -n "$first" ] && [ "$base" != "$first" ] || { cat "$work/server.err"; fail "the test server did not start"; }
}

# Stops the server as a user would (SIGTERM) and checks that it ended on its own, with status 0.
stop_server() {
  kill -TERM "$spid"
  local rc=0
  wait "$spid" || rc=$?
  spid=""
  [ "$rc" -eq 0 ] || fail "vorn_test_server exited $rc after SIGTERM"
}

status=0
run_demo() {
  status=0
  "$demo" "$@" >"$work/out" 2>"$work/err" || status=$?
  cat "$work/out"
  cat "$work/err" >&2
}

# The checks of a run in which every event and every module must arrive.
expect_pass() {
  grep -qx "every event acknowledged" "$work/out" || fail "not every event acknowledged"
  # Every module must have answered: a missing result, a missing router among them, fails the job.
  if grep -q "MISSING" "$work/out"; then
    grep "MISSING" "$work/out"
    fail "a module's result is missing"
  fi
  [ "$status" -eq 0 ] || fail "vorn_demo exited $status"
  grep -qx "every module answered" "$work/out" || fail "no line: every module answered"
  grep -q "player's variants: .*(the worker's reply applied" "$work/out" ||
    fail "the variants do not say they come from the worker's reply"
  # Lines the SDK itself printed come behind their label, never bare before the report.
  if grep -v '^\[printed by the SDK\] ' "$work/out" | head -1 | grep -qv '^Vorn SDK '; then
    fail "an unlabelled line before the report"
  fi
  grep -Eq '^  events per second: +[0-9]+$' "$work/out" || fail "no rate of a delivered run"
}

# The checks of a run that must fail: exit 1, and no claim that every event was delivered.
expect_failure() {
  [ "$status" -eq 1 ] || fail "vorn_demo exited $status, expected 1"
}

case "$mode" in
  embedded) run_demo --events 1500; expect_pass ;;
  script) run_demo --script "$script"; expect_pass ;;
  separate)
    start_server
    run_demo --events 1500 --server-base "$base" --key-table "$work/keys.json"
    expect_pass
    ! grep -q "server received" "$work/out" || fail "the demo used its embedded server"
    stop_server
    ;;
  filter)
    run_demo --events 1500 --filter
    expect_pass
    # Each upload path on its own line, and their records add up to what the server received.
    rest="$(sed -n 's|^  server received on /tracking/rest: .*, \([0-9]*\) records,.*|\1|p' "$work/out")"
    sampled="$(sed -n 's|^  server received on /tracking/neglected_tracking: .*, \([0-9]*\) records,.*|\1|p' "$work/out")"
    [ -n "$rest" ] && [ -n "$sampled" ] || fail "no line per upload path"
    # A device either keeps the sampled events or reports them all to the sampled-out path.
    [ "$rest" -gt 0 ] || fail "nothing was uploaded to /tracking/rest"
    distinct="$(sed -n 's|^  distinct records: *\([0-9]*\) .*|\1|p' "$work/out")"
    [ "$((rest + sampled))" -ge "$distinct" ] || fail "the paths' records ($rest + $sampled) miss some of $distinct"
    ;;
  kept)
    run_demo --events 200 --app-root "$work/app"
    expect_pass
    run_demo --events 200 --app-root "$work/app"
    expect_pass
    headers="$(grep -c '^=== vorn_demo run, ' "$work/app/sdk.log")"
    [ "$headers" -eq 2 ] || fail "sdk.log holds $headers run headers, expected 2"
    [ "$(sed -n '1p' "$work/app/sdk.log" | cut -c1-16)" = "=== vorn_demo ru" ] || fail "sdk.log lost the first run"
    ;;
  worker-500 | worker-garbage)
    start_server --worker-fault "${mode#worker-}"
    run_demo --events 300 --server-base "$base" --key-table "$work/keys.json"
    expect_failure
    ! grep -qx "every module answered" "$work/out" || fail "it says every module answered"
    grep -qx "every event acknowledged" "$work/out" || fail "tracking should not suffer from the worker"
    grep -q "player's variants: .*(local allocation only: no reply of the worker was applied; last failure: " \
      "$work/out" || fail "the variants are not named as the client's own allocation"
    grep -q "no result, or a failed one, from: .*experiments (local allocation only" "$work/err" ||
      fail "experiments not named among the modules that did not answer"
    stop_server
    ;;
  unreadable-db)
    # The folder the database goes in is a file: neither the SDK nor the host can open it.
    mkdir -p "$work/app/Library/Application Support"
    echo "not a folder" >"$work/app/Library/Application Support/databases"
    run_demo --events 50 --app-root "$work/app" --give-up 2
    expect_failure
    ! grep -qx "every event acknowledged" "$work/out" || fail "it says every event was acknowledged"
    for line in "rows stored" "rows acknowledged"; do
      grep -Eq "^  $line: +database unreadable: .+" "$work/out" || fail "no line: $line: database unreadable: <error>"
    done
    grep -Eq "^  left: +database unreadable: .+, [0-9]+ events queued$" "$work/out" || fail "no line: left: database unreadable"
    ! grep -Eq "^  (rows stored|rows acknowledged|left): +-?[0-9]" "$work/out" || fail "a row count of an unreadable database"
    ;;
  nothing-acked)
    # Nothing listens on port 1: every upload fails.
    run_demo --events 200 --server-base "http://127.0.0.1:1" --give-up 2
    expect_failure
    ! grep -qx "every event acknowledged" "$work/out" || fail "it says every event was acknowledged"
    grep -Eq "^  rows acknowledged: +0 " "$work/out" || fail "rows were acknowledged by no server"
    grep -q "^  rates: *none (nothing was acknowledged)" "$work/out" || fail "no line: rates: none"
    ! grep -Eq "events per second|microseconds/event|per second: +[0-9]" "$work/out" || fail "a rate of nothing delivered"
    ;;
  *) echo "unknown mode $mode"; exit 2 ;;
esac
echo "PASS ($mode)"
