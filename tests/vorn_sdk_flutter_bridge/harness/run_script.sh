#!/usr/bin/env bash
# Runs the harness on a script in a throw-away app folder and compares its output with the
# expected lines.   run_script.sh path/to/vorn_bridge_harness script.jsonl expected.jsonl [other.jsonl]
# The optional fourth file names expected lines that a thread other than the main one writes (a
# pool task's log lines): each must be there, as often as expected, but where it falls among the
# main thread's lines is not fixed. Every other line must come exactly in the expected order.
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
  # The main thread's lines, in order; then the other threads' lines, as a sorted list.
  grep -Fxv -f "$other" "$expected" >"$root/main.expected" || true
  grep -Fxv -f "$other" "$root/out.jsonl" >"$root/main.out" || true
  grep -Fx -f "$other" "$expected" | LC_ALL=C sort >"$root/other.expected" || true
  grep -Fx -f "$other" "$root/out.jsonl" | LC_ALL=C sort >"$root/other.out" || true
  if ! diff -u "$root/main.expected" "$root/main.out"; then
    echo "FAIL: the main thread's lines differ from $expected"
    exit 1
  fi
  if ! diff -u "$root/other.expected" "$root/other.out"; then
    echo "FAIL: the other threads' lines (sorted) differ from those of $expected"
    exit 1
  fi
fi
echo "OK: $(wc -l <"$root/out.jsonl") lines as expected"
