#!/usr/bin/env bash
# Installs what is missing, builds the benchmarks in Release and runs them
# all in one process: one table of medians, as ratios to the memory floor
# and to the whole frame; then the page's frame time as a ratio to the native
# frame.
#   ./bench.sh                  the table
#   ./bench.sh --json FILE      also Google Benchmark's JSON in FILE
# Any other argument goes to the benchmark binary (--benchmark_filter=...).
set -euo pipefail
cd "$(dirname "$0")"
source scripts/packages.sh
scripts/need.sh "${BUILD_PACKAGES[@]}" "${BENCH_PACKAGES[@]}"
args=()
while [ $# -gt 0 ]; do
  case $1 in
    --json) [ $# -ge 2 ] || { echo "--json needs a file" >&2; exit 2; }
            args+=("--benchmark_out=$2" "--benchmark_out_format=json"); shift 2 ;;
    *) args+=("$1"); shift ;;
  esac
done
cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=Release -DVELMIC_TESTS=OFF -DVELMIC_BENCH=ON >/dev/null
cmake --build build-bench -j "$(nproc)" --target velmic_bench velmic-a
build-bench/bench/velmic_bench "${args[@]}"
# The page's frame against this build's native frame, in headless Chromium.
echo
VELMIC_A=build-bench/velmic-a scripts/test_web.sh --test-name-pattern="headless run" |
  grep "^page frame"
