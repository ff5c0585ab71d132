#!/usr/bin/env bash
# Checks the dynamic symbol table of the shipped libvornCore.so: every defined symbol belongs to
# namespace VornCore (its functions, data and type information), the public entry points are
# there, and the core-only forms that may throw are not. Every further argument is a library built
# on the core (libplovaCode.so): each VornCore symbol it needs must be among the exports.
#   check_exports.sh path/to/libvornCore.so [path/to/libDependent.so...]
set -euo pipefail
lib="$1"
shift
args=(
  -r 'VornCore::Vorn::create('
  -r 'VornCore::Vorn::instance()'
  -r 'VornCore::logMessage('
  -r 'VornCore::hasNetworkAccess()'
  -r 'VornCore::VornNativeResponse::toJsonString'
  -r 'typeinfo for VornCore::IDisposable'
  # Core-only forms that fail by throwing, and internal helpers: never exported.
  -h 'VornCore::Vorn::requireInstance('
  -h 'VornCore::MathsUtils::requireRandomIntRange('
  -h 'VornCore::javaStringHash('
  -h 'VornCore::guardBoundary'
)
for dependent in "$@"; do args+=(-d "$dependent"); done
exec bash "$(dirname "$0")/../../support/check_exports.sh" VornCore "$lib" "${args[@]}"
