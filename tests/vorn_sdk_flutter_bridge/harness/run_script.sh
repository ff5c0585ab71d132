#!/usr/bin/env bash
# Runs the harness on a script in a throw-away app folder and compares its output with the
# expected lines.   run_script.sh path/to/vorn_bridge_harness script.jsonl expected.jsonl [other.jsonl]
# The optional fourth file names expected lines that a thread other than the main one writes (a
# pool task's log lines, and what it hands on to the main queue): each must be there, in the
# expected order among themselves, but where they fall among the main thread's lines is not fixed.
# Every other line must come exactly in the expected order.
set -euo pipefail
harness="$1"; script="$2"; expected="$3"; other="${4:-}"
root="$(mktemp -d)"
trap 'rm -rf "$root"' EXIT
# The app folder differs from run to run: it shows as <root>.
VORN_APP_ROOT="$root" "$harness" --system-version 17.2 --log-level 3 <"$script" | sed "s|$root|<root>|g" >"$root/out.jsonl"
if [ -z "$other" ]; then
  if ! diff -u "$expected" "$root/out.jsonl"; then
    echo "FAIL: harness output differs from $expected"
    exit 1
  fi
else
  # The main thread's lines, in order; then the other threads' lines, in order among themselves.
  grep -Fxv -f "$other" "$expected" >"$root/main.expected" || true
  grep -Fxv -f "$other" "$root/out.jsonl" >"$root/main.out" || true
  grep -Fx -f "$other" "$expected" >"$root/other.expected" || true
  grep -Fx -f "$other" "$root/out.jsonl" >"$root/other.out" || true
  if ! diff -u "$root/main.expected" "$root/main.out"; then
    echo "FAIL: the main thread's lines differ from $expected"
    exit 1
  fi
  if ! diff -u "$root/other.expected" "$root/other.out"; then
    echo "FAIL: the other threads' lines differ from those of $expected"
    exit 1
  fi
fi
echo "OK: $(wc -l <"$root/out.jsonl") lines as expected"
