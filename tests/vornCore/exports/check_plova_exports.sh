#!/usr/bin/env bash
# Checks the dynamic symbol table of the shipped libplovaCode.so: every defined symbol belongs to
# namespace PlovaCode (its functions, data and type information), the entry point of the provider
# registration is there, and the member that may throw is not.
#   check_plova_exports.sh path/to/libplovaCode.so
set -euo pipefail
lib="$1"
symbols="$(nm -D --defined-only -C "$lib" | cut -d' ' -f3-)"
[ -n "$symbols" ] || { echo "FAIL: $lib exports nothing"; exit 1; }

allowed='^((typeinfo|typeinfo name|vtable|VTT|guard variable) for |(non-)?virtual thunk to )?PlovaCode::'
foreign="$(grep -Ev "$allowed" <<<"$symbols" || true)"
status=0
if [ -n "$foreign" ]; then
  echo "FAIL: symbols outside namespace PlovaCode:"; echo "$foreign" | head -50; status=1
fi

required=(
  'PlovaCode::VornProviderIntegration::initialize()'
  'PlovaCode::iosRequestCryptoLogic::getDecryptedMessage('
)
for s in "${required[@]}"; do
  grep -qF "$s" <<<"$symbols" || { echo "FAIL: missing export: $s"; status=1; }
done

hidden=(
  'PlovaCode::VornProviderIntegration::registerAllProviders('
)
for s in "${hidden[@]}"; do
  if grep -qF "$s" <<<"$symbols"; then echo "FAIL: exported but internal: $s"; status=1; fi
done

[ "$status" -eq 0 ] && echo "OK: $(wc -l <<<"$symbols") symbols, all in namespace PlovaCode"
exit "$status"
