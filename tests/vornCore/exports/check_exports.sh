#!/usr/bin/env bash
# Checks the dynamic symbol table of the shipped libvornCore.so: every defined symbol belongs to
# namespace VornCore, the host-facing entry points are there, the core-only throwing forms are
# not, and each library built on the core finds every VornCore symbol it needs.
#   check_exports.sh path/to/libvornCore.so [path/to/dependent.so ...]
set -euo pipefail
lib="$1"
shift
args=(
  -r 'VornCore::Vorn::create('
  -r 'VornCore::Vorn::instance()'
  -r 'VornCore::logMessage('
  -r 'VornCore::hasNetworkAccess()'
  -r 'VornCore::VornNativeResponse::toJsonString'
  -r 'VornCore::VornCoreZentraUnit::shared()'
  -r 'VornCore::VornCoreInt::toString'
  -r 'VornCore::VornCoreBoolean::toString'
  -r 'VornCore::ExperimentManagerPlugin::ExperimentManagerPlugin()'
  -r 'VornCore::ExperimentManagerPlugin::getChosenVariant('
  -r 'VornCore::ExperimentManagerPlugin::getExperimentsParams('
  -r 'VornCore::ExperimentManagerPlugin::getExpMap'
  -r 'VornCore::ExperimentManagerPlugin::doesExpExist('
  # Core-only forms that fail by throwing, and internal helpers: never exported.
  -h 'VornCore::Vorn::requireInstance('
  -h 'VornCore::MathsUtils::requireRandomIntRange('
  -h 'VornCore::javaStringHash('
  -h 'VornCore::guardBoundary'
  # The modules behind the facades are the core's own.
  -h 'VornCore::Track::'
  -h 'VornCore::TrackingRepository::'
  -h 'VornCore::ExperimentManager::'
  -h 'VornCore::RuntimeManager::'
  -h 'VornCore::DependencyProvider::'
)
for dependent in "$@"; do args+=(-d "$dependent"); done
exec bash "$(dirname "$0")/../../support/check_exports.sh" VornCore "$lib" "${args[@]}"
