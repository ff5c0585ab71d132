#!/usr/bin/env bash
# Builds the host program vorn_demo and the separate server vorn_test_server (Release, in
# build-demo/; they link the test kit for its maker's server, so the test kit's dependencies are
# configured, but no test or benchmark is built) and runs vorn_demo. Arguments are passed on to
# vorn_demo (see vorn_demo --help). With --build-only as the first argument nothing is run. With
# CI=true warnings are errors (VORN_WERROR), as in scripts/test.sh.
set -euo pipefail
cd "$(dirname "$0")/.."
dir=build-demo
build_only=false
if [ "${1:-}" = "--build-only" ]; then build_only=true; shift; fi
extra=()
[ "${CI:-}" = "true" ] && extra+=(-DVORN_WERROR=ON)
cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVORN_BUILD_TESTS=ON -DVORN_BUILD_BENCH=OFF "${extra[@]}" >/dev/null
cmake --build "$dir" -j "$(nproc)" --target vorn_demo vorn_test_server
$build_only && exit 0
exec "$dir/demo/vorn_demo" "$@"
