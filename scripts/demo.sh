#!/usr/bin/env bash
# Builds the SDK's shared libraries and the host program vorn_demo (Release, in build-demo/,
# without tests or benchmarks) and runs it. Arguments are passed on to vorn_demo.
set -euo pipefail
cd "$(dirname "$0")/.."
dir=build-demo
cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVORN_BUILD_TESTS=OFF -DVORN_BUILD_BENCH=OFF >/dev/null
cmake --build "$dir" -j "$(nproc)" --target vorn_demo
exec "$dir/demo/vorn_demo" "$@"
