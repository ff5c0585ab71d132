#!/usr/bin/env bash
# Checks that a shipped library exports only what its public headers declare: every defined
# dynamic symbol of namespace NAMESPACE (functions, data, type information) names, right below
# the namespace, a class, struct, enumeration, function or nested namespace that one of the
# public headers in HEADER_DIR defines. A class that is exported but declared in a private header
# fails here.
#   check_public_exports.sh NAMESPACE path/to/lib.so HEADER_DIR
set -euo pipefail
ns="$1"
lib="$2"
headers="$3"

[ -d "$headers" ] || { echo "FAIL: no public header folder $headers"; exit 1; }
# The public headers without their comments.
code="$(find -L "$headers" -name '*.h' -print0 | xargs -0 cat | sed -e 's://.*$::')"
declared="$(
  {
    grep -ohP '\b(class|struct)\s+(\w+_API\s+)?\K\w+(?=\s*(final\s*)?(:[^;{]*)?(\{|$))' <<<"$code" || true
    grep -ohP '\benum\s+(class\s+)?(\w+_API\s+)?\K\w+(?=\s*(:[^;{]*)?\{)' <<<"$code" || true
    grep -ohP '\b\w+_API\b[^;(]*?\b\K\w+(?=\s*\()' <<<"$code" || true
    grep -ohP '\bnamespace\s+\K[\w:]+(?=\s*\{)' <<<"$code" | tr ':' '\n' || true
  } | grep -v '^$' | sort -u
)"

symbols="$(nm -D --defined-only -C "$lib" | cut -d' ' -f3- |
           sed -E 's/^((typeinfo|typeinfo name|vtable|VTT|guard variable) for |(non-)?virtual thunk to )//')"
status=0
undeclared="$(grep -oP "^${ns}::\K\w+" <<<"$symbols" | sort -u | comm -23 - <(echo "$declared") || true)"
if [ -n "$undeclared" ]; then
  echo "FAIL: $(basename "$lib") exports names that no public header defines:"
  while read -r name; do
    echo "  $name ($(grep -c "^${ns}::${name}\b" <<<"$symbols") symbols)"
  done <<<"$undeclared"
  status=1
fi
[ "$status" -eq 0 ] && echo "OK: every exported name of $(basename "$lib") is defined in its public headers"
exit "$status"
