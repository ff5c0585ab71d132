#!/usr/bin/env bash
# Checks the dynamic symbol table of a shipped library: every defined symbol belongs to its
# namespace (its functions, data and type information), the public entry points are there, and the
# forms that may throw are not. For libvornCore.so (namespace VornCore, the default) every further
# argument is a library built on the core (libplovaCode.so): each VornCore symbol it needs must be
# among the exports.
#   check_exports.sh path/to/libvornCore.so [path/to/libDependent.so...]
#   check_exports.sh --namespace PlovaCode path/to/libplovaCode.so
set -euo pipefail
ns=VornCore
if [ "${1:-}" = "--namespace" ]; then
  ns="$2"
  shift 2
fi
lib="$1"
shift
symbols="$(nm -D --defined-only -C "$lib" | cut -d' ' -f3-)"
[ -n "$symbols" ] || { echo "FAIL: $lib exports nothing"; exit 1; }

allowed="^((typeinfo|typeinfo name|vtable|VTT|guard variable) for |(non-)?virtual thunk to )?${ns}::"
foreign="$(grep -Ev "$allowed" <<<"$symbols" || true)"
status=0
if [ -n "$foreign" ]; then
  echo "FAIL: symbols outside namespace $ns:"; echo "$foreign" | head -50; status=1
fi

case "$ns" in
VornCore)
required=(
  'VornCore::Vorn::create('
  'VornCore::Vorn::instance()'
  'VornCore::logMessage('
  'VornCore::hasNetworkAccess()'
  'VornCore::VornNativeResponse::toJsonString'
  'typeinfo for VornCore::IDisposable'
)
# Core-only forms that fail by throwing, and internal helpers: never exported.
hidden=(
  'VornCore::Vorn::requireInstance('
  'VornCore::MathsUtils::requireRandomIntRange('
  'VornCore::javaStringHash('
  'VornCore::guardBoundary'
)
;;
PlovaCode)
required=(
  'PlovaCode::VornProviderIntegration::initialize()'
  'PlovaCode::iosRequestCryptoLogic::getDecryptedMessage('
)
# The registration step that fails by throwing stays inside the library.
hidden=(
  'PlovaCode::VornProviderIntegration::registerAllProviders('
)
;;
*) echo "FAIL: no checks for namespace $ns"; exit 1 ;;
esac

for s in "${required[@]}"; do
  grep -qF "$s" <<<"$symbols" || { echo "FAIL: missing export: $s"; status=1; }
done

for s in "${hidden[@]}"; do
  if grep -qF "$s" <<<"$symbols"; then echo "FAIL: exported but internal: $s"; status=1; fi
done

exported_raw="$(nm -D --defined-only "$lib" | awk '{print $3}' | sort -u)"
for dependent in "$@"; do
  missing="$(comm -23 <(nm -D --undefined-only "$dependent" | awk '{print $2}' | sort -u) <(echo "$exported_raw") |
             c++filt | grep 'VornCore::' || true)"
  if [ -n "$missing" ]; then
    echo "FAIL: $(basename "$dependent") needs core symbols that are not exported:"; echo "$missing"; status=1
  fi
done

[ "$status" -eq 0 ] && echo "OK: $(wc -l <<<"$symbols") symbols, all in namespace $ns"
exit "$status"
