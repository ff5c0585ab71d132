#!/usr/bin/env bash
# Formats every C++ file of the tree (tracked, or new and not ignored) with the project's .clang-format.
#   bash scripts/format.sh           rewrite the files in place
#   bash scripts/format.sh --check   change nothing; list the files that differ and fail if any do
set -euo pipefail
cd "$(dirname "$0")/.."
mapfile -t files < <(git ls-files --cached --others --exclude-standard '*.cpp' '*.h' '*.hpp' '*.cc')
jobs="$(nproc)"
if [ "${1:-}" = "--check" ]; then
  # Files in batches, as many clang-format processes at a time as there are processors; each
  # prints the name of a file that differs from its formatted text.
  bad="$(printf '%s\0' "${files[@]}" | xargs -0 -P "$jobs" -n 16 bash -c '
    for f; do clang-format --style=file "$f" | cmp -s - "$f" || echo "not formatted: $f"; done' _)"
  if [ -n "$bad" ]; then
    sort <<<"$bad"
    exit 1
  fi
  echo "format: ${#files[@]} files formatted"
  exit 0
fi
printf '%s\0' "${files[@]}" | xargs -0 -P "$jobs" -n 16 clang-format --style=file -i
