#!/usr/bin/env bash
# Checks the dynamic symbol table of a shipped library: every defined symbol belongs to one
# namespace (its functions, data and type information), the required entry points are there, and
# the hidden ones are not. Each dependent library built on it must find every symbol of that
# namespace it needs among the exports.
#   check_exports.sh NAMESPACE path/to/lib.so [-r SYMBOL]... [-h SYMBOL]... [-d path/to/dependent.so]...
set -euo pipefail
ns="$1"
lib="$2"
shift 2
required=()
hidden=()
dependents=()
while [ $# -gt 0 ]; do
  case "$1" in
    -r) required+=("$2") ;;
    -h) hidden+=("$2") ;;
    -d) dependents+=("$2") ;;
    *) echo "unknown argument '$1'" >&2; exit 2 ;;
  esac
  shift 2
done

symbols="$(nm -D --defined-only -C "$lib" | cut -d' ' -f3-)"
[ -n "$symbols" ] || { echo "FAIL: $lib exports nothing"; exit 1; }

allowed="^((typeinfo|typeinfo name|vtable|VTT|guard variable) for |(non-)?virtual thunk to )?${ns}::"
foreign="$(grep -Ev "$allowed" <<<"$symbols" || true)"
status=0
if [ -n "$foreign" ]; then
  echo "FAIL: symbols outside namespace $ns:"; echo "$foreign" | head -50; status=1
fi

for s in "${required[@]}"; do
  grep -qF "$s" <<<"$symbols" || { echo "FAIL: missing export: $s"; status=1; }
done
for s in "${hidden[@]}"; do
  if grep -qF "$s" <<<"$symbols"; then echo "FAIL: exported but internal: $s"; status=1; fi
done

exported_raw="$(nm -D --defined-only "$lib" | awk '{print $3}' | sort -u)"
for dependent in "${dependents[@]}"; do
  missing="$(comm -23 <(nm -D --undefined-only "$dependent" | awk '{print $2}' | sort -u) <(echo "$exported_raw") |
             c++filt | grep "${ns}::" || true)"
  if [ -n "$missing" ]; then
    echo "FAIL: $(basename "$dependent") needs $ns symbols that are not exported:"; echo "$missing"; status=1
  fi
done

[ "$status" -eq 0 ] && echo "OK: $(wc -l <<<"$symbols") symbols, all in namespace $ns"
exit "$status"
