#!/usr/bin/env bash
# Runs the harness on a script in a throw-away app folder and compares its output with the
# expected lines.   run_script.sh path/to/vorn_bridge_harness script.jsonl expected.jsonl
set -euo pipefail
harness="$1"; script="$2"; expected="$3"
root="$(mktemp -d)"
trap 'rm -rf "$root"' EXIT
# The app folder differs from run to run: it shows as <root>.
VORN_APP_ROOT="$root" "$harness" --system-version 17.2 --log-level 3 <"$script" | sed "s|$root|<root>|g" >"$root/out.jsonl"
if ! diff -u "$expected" "$root/out.jsonl"; then
  echo "FAIL: harness output differs from $expected"
  exit 1
fi
echo "OK: $(wc -l <"$root/out.jsonl") lines as expected"
