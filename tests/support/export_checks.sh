# Shared by the export checks of the shipped libraries (sourced, not run).
#
# read_exports LIB NAMESPACE: sets `symbols` to the demangled defined dynamic symbols of LIB
# and fails (status=1, message) when LIB exports nothing or anything outside NAMESPACE (its
# functions, data and type information).
# require_exports ENTRY...: fails for every entry that is not among `symbols`.
status=0
read_exports() {
  local lib="$1" ns="$2"
  symbols="$(nm -D --defined-only -C "$lib" | cut -d' ' -f3-)"
  [ -n "$symbols" ] || { echo "FAIL: $lib exports nothing"; exit 1; }
  local allowed="^((typeinfo|typeinfo name|vtable|VTT|guard variable) for |(non-)?virtual thunk to )?$ns::"
  local foreign
  foreign="$(grep -Ev "$allowed" <<<"$symbols" || true)"
  if [ -n "$foreign" ]; then
    echo "FAIL: symbols outside namespace $ns:"; echo "$foreign" | head -50; status=1
  fi
}
require_exports() {
  local s
  for s in "$@"; do
    grep -qF "$s" <<<"$symbols" || { echo "FAIL: missing export: $s"; status=1; }
  done
}
