#!/usr/bin/env bash
# Runs the main job once and checks its report.
#   run_main_job.sh path/to/vorn_demo path/to/vorn_test_server embedded|script|separate game.jsonl
set -euo pipefail
demo="$1"
server="$2"
mode="$3"
script="$4"
work="$(mktemp -d)"
spid=""
cleanup() {
  exec 3>&- 2>/dev/null || true
  if [ -n "$spid" ]; then wait "$spid" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT

args=(--events 1500)
case "$mode" in
  embedded) ;;
  script) args=(--script "$script") ;;
  separate)
    # The maker's server in a process of its own; it serves until its standard input closes.
    mkfifo "$work/in"
    exec 3<>"$work/in"
    "$server" --key-table "$work/keys.json" <"$work/in" >"$work/server.out" 2>&1 3>&- &
    spid=$!
    for _ in $(seq 1 200); do
      grep -q '^listening ' "$work/server.out" 2>/dev/null && break
      sleep 0.05
    done
    base="$(sed -n 's/^listening //p' "$work/server.out")"
    if [ -z "$base" ]; then echo "FAIL: the test server did not start"; cat "$work/server.out"; exit 1; fi
    args+=(--server-base "$base" --key-table "$work/keys.json")
    ;;
  *) echo "unknown mode $mode"; exit 2 ;;
esac

status=0
"$demo" "${args[@]}" >"$work/out" 2>"$work/err" || status=$?
cat "$work/out"
cat "$work/err" >&2
grep -qx "every event acknowledged" "$work/out" || { echo "FAIL: not every event acknowledged"; exit 1; }
# Every module must have answered: a missing result, a missing router among them, fails the job.
if grep -q "MISSING" "$work/out"; then
  echo "FAIL: a module's result is missing"; grep "MISSING" "$work/out"; exit 1
fi
[ "$status" -eq 0 ] || { echo "FAIL: vorn_demo exited $status"; exit 1; }
grep -qx "every module answered" "$work/out" || { echo "FAIL: no line: every module answered"; exit 1; }
if [ "$mode" = separate ] && grep -q "server received" "$work/out"; then
  echo "FAIL: the demo used its embedded server"; exit 1
fi
echo "PASS ($mode)"
