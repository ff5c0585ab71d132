#!/usr/bin/env bash
# Builds the shipped libraries and the platform stand-ins with clang in build-clang/ under clang's
# thread-safety analysis (-Wthread-safety as errors), so a member read or written without the
# mutex that guards it (VORN_GUARDED_BY) fails the build. Libraries only: no tests, benchmarks
# or demo.
set -euo pipefail
cd "$(dirname "$0")/.."
dir=build-clang
jobs="${JOBS:-$(nproc)}"
launcher=()
command -v ccache >/dev/null && launcher+=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)

CC=clang CXX=clang++ cmake -S . -B "$dir" -G Ninja -DVORN_BUILD_TESTS=OFF -DVORN_BUILD_BENCH=OFF \
  -DVORN_BUILD_FUZZ=OFF "${launcher[@]}" \
  -DCMAKE_CXX_FLAGS="-Wthread-safety -Werror=thread-safety" >/dev/null
cmake --build "$dir" -j "$jobs" --target vornPlatform vornCore plovaCode vorn_sdk_flutter_bridge
