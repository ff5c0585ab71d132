#!/usr/bin/env bash
# Runs the harness on a script whose last line starts work on the pool threads, many times over,
# a few processes at a time, and checks that every process ends with status 0 and writes nothing
# outside its app folder (each runs in an empty working directory of its own, which must stay
# empty).   run_exit.sh path/to/vorn_bridge_harness script.jsonl [runs] [parallel]
set -euo pipefail
harness="$(realpath "$1")"; script="$(realpath "$2")"; runs="${3:-300}"; parallel="${4:-6}"
scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
export harness script scratch
# Nothing listens on the discard port of the loopback address: every download fails at once.
export VORN_CONFIG_SERVER_BASE="http://127.0.0.1:9/misc_web_server/"
export VORN_TRACKING_SERVER_BASE="http://127.0.0.1:9"

one() {
  local dir="$scratch/$1"
  mkdir -p "$dir/cwd" "$dir/app"
  local status=0
  (cd "$dir/cwd" && VORN_APP_ROOT="$dir/app" "$harness" --log-level 3 <"$script" >"$dir/out" 2>"$dir/err") ||
    status=$?
  if [ "$status" -ne 0 ]; then
    echo "run $1: exit status $status" >>"$scratch/failures"
    tail -n 20 "$dir/err" >>"$scratch/failures"
  fi
  if [ -n "$(ls -A "$dir/cwd")" ]; then
    echo "run $1: written outside the app folder: $(ls -A "$dir/cwd" | head -c 300)" >>"$scratch/failures"
  fi
  rm -rf "$dir"
}
export -f one

seq 1 "$runs" | xargs -P "$parallel" -I{} bash -c 'one {}'
if [ -s "$scratch/failures" ]; then
  echo "FAIL: $(grep -c '^run ' "$scratch/failures") of $runs runs went wrong"
  head -n 60 "$scratch/failures"
  exit 1
fi
echo "OK: $runs runs, each ended with status 0 and wrote only into its app folder"
