#!/usr/bin/env bash
# Builds the SDK and runs the whole test suite.
#   bash scripts/test.sh          plain build in build/
#   bash scripts/test.sh asan     AddressSanitizer + UBSan build in build-asan/
#   bash scripts/test.sh tsan     ThreadSanitizer build in build-tsan/
# With CI=true warnings are errors (VORN_WERROR).
set -euo pipefail
cd "$(dirname "$0")/.."
mode="${1:-}"
dir="build${mode:+-$mode}"
jobs="$(nproc)"

extra=()
[ "${CI:-}" = "true" ] && extra+=(-DVORN_WERROR=ON)
case "$mode" in
  "") ;;
  asan) export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:strict_string_checks=1"
        export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1" ;;
  tsan) export TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1:suppressions=$PWD/scripts/tsan.supp"
        extra+=(-DVORN_BUILD_BENCH=OFF) ;;
  *) echo "unknown mode '$mode' (use: asan, tsan)" >&2; exit 2 ;;
esac
[ "$mode" = "asan" ] && extra+=(-DVORN_BUILD_BENCH=OFF)

cmake -S . -B "$dir" -G Ninja -DVORN_SANITIZE="$mode" "${extra[@]}" >/dev/null
cmake --build "$dir" -j "$jobs"
ctest --test-dir "$dir" -j "$jobs" --output-on-failure --no-tests=error
