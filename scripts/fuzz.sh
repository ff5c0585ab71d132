#!/usr/bin/env bash
# Builds the libFuzzer targets (fuzz/*.cpp) with clang in build-fuzz/, the whole SDK instrumented
# for coverage and under AddressSanitizer + UBSan, then runs each target briefly on a scratch copy
# of its committed seed corpus (fuzz/corpus/<name>/). Exits non-zero when a target crashes,
# leaks, trips a sanitizer or times out.
#   bash scripts/fuzz.sh            each target for FUZZ_SECONDS (default 20) seconds
set -euo pipefail
cd "$(dirname "$0")/.."
seconds="${FUZZ_SECONDS:-20}"
dir=build-fuzz
flags="-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer"

CC=clang CXX=clang++ cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DVORN_BUILD_FUZZ=ON -DVORN_BUILD_TESTS=OFF -DVORN_BUILD_BENCH=OFF \
  -DCMAKE_C_FLAGS="$flags" -DCMAKE_CXX_FLAGS="$flags" >/dev/null

targets=()
for src in fuzz/*.cpp; do
  targets+=("fuzz_$(basename "$src" .cpp)")
done
cmake --build "$dir" -j "$(nproc)" --target "${targets[@]}"

export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
status=0
for target in "${targets[@]}"; do
  name="${target#fuzz_}"
  corpus="$work/$name"
  mkdir -p "$corpus"
  if [ -d "fuzz/corpus/$name" ]; then cp -r "fuzz/corpus/$name/." "$corpus/"; fi
  dict=()
  for d in "fuzz/$name.dict" fuzz/tracking_filter.dict; do
    if [ -f "$d" ]; then dict=(-dict="$d"); break; fi
  done
  echo "fuzz: $target for ${seconds}s"
  if ! "$dir/fuzz/$target" "${dict[@]}" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
       -artifact_prefix="$work/$name-" -print_final_stats=1 "$corpus" >"$work/$name.log" 2>&1; then
    echo "fuzz: $target FAILED" >&2
    tail -n 60 "$work/$name.log" >&2
    for crash in "$work/$name"-*; do
      [ -f "$crash" ] && echo "fuzz: reproducer $(basename "$crash"): $(head -c 300 "$crash" | od -c | head -5)" >&2
    done
    status=1
  else
    grep -E "^(stat::number_of_executed_units|stat::peak_rss_mb)" "$work/$name.log" || true
    echo "fuzz: $target passed"
  fi
done
exit $status
