#!/usr/bin/env bash
# Builds the host program vorn_demo (Release, in build-demo/; it links the test kit for its embedded
# maker's server, so the test kit's dependencies are configured, but no test or benchmark is built)
# and runs it. Arguments are passed on to vorn_demo: --events N, --server-base URL,
# --key-table FILE, --app-root DIR, --filter, --script FILE.
set -euo pipefail
cd "$(dirname "$0")/.."
dir=build-demo
cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVORN_BUILD_TESTS=ON -DVORN_BUILD_BENCH=OFF >/dev/null
cmake --build "$dir" -j "$(nproc)" --target vorn_demo vorn_test_server
exec "$dir/demo/vorn_demo" "$@"
