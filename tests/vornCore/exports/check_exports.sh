#!/usr/bin/env bash
# Checks the dynamic symbol table of the shipped libvornCore.so: every defined symbol belongs to
# namespace VornCore (its functions, data and type information), the public entry points are
# there, and the core-only forms that may throw are not. Every further argument is a library built
# on the core (libplovaCode.so, libvorn_sdk_flutter_bridge.so): each VornCore symbol it needs
# must be among the exports.
#   check_exports.sh path/to/libvornCore.so [path/to/libDependent.so...]
set -euo pipefail
lib="$1"
shift
source "$(dirname "$0")/../../support/export_checks.sh"
read_exports "$lib" VornCore

required=(
  'VornCore::Vorn::create('
  'VornCore::Vorn::instance()'
  'VornCore::logMessage('
  'VornCore::hasNetworkAccess()'
  'VornCore::VornNativeResponse::toJsonString'
  'typeinfo for VornCore::IDisposable'
  'VornCore::VornCoreZentraUnit::shared()'
  'VornCore::VornCoreInt::toString'
  'VornCore::VornCoreBoolean::toString'
  'VornCore::ExperimentManagerPlugin::ExperimentManagerPlugin()'
  'VornCore::ExperimentManagerPlugin::getChosenVariant('
  'VornCore::ExperimentManagerPlugin::getExperimentsParams('
  'VornCore::ExperimentManagerPlugin::getExpMap'
  'VornCore::ExperimentManagerPlugin::doesExpExist('
)
require_exports "${required[@]}"

# Core-only forms that fail by throwing, and internal helpers: never exported.
hidden=(
  'VornCore::Vorn::requireInstance('
  'VornCore::MathsUtils::requireRandomIntRange('
  'VornCore::javaStringHash('
  'VornCore::guardBoundary'
)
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

[ "$status" -eq 0 ] && echo "OK: $(wc -l <<<"$symbols") symbols, all in namespace VornCore"
exit "$status"
