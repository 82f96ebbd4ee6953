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
args=() json=()
while [ $# -gt 0 ]; do
  case $1 in
    --json) [ $# -ge 2 ] || { echo "--json needs a file" >&2; exit 2; }
            json=("--benchmark_out=$2" "--benchmark_out_format=json"); shift 2 ;;
    *) args+=("$1"); shift ;;
  esac
done
cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=Release -DVELMIC_TESTS=OFF -DVELMIC_BENCH=ON >/dev/null
cmake --build build-bench -j "$(nproc)" --target velmic_bench velmic-a
# The same frames with the extended precision in software, as 64-bit ARM and
# WebAssembly run them: the frame and its stages beside the x87's.
cmake -S . -B build-bench-soft -DCMAKE_BUILD_TYPE=Release -DVELMIC_TESTS=OFF -DVELMIC_BENCH=ON -DVELMIC_SOFT_FPU=ON >/dev/null
cmake --build build-bench-soft -j "$(nproc)" --target velmic_bench
x87=$(build-bench/bench/velmic_bench "${json[@]}" "${args[@]}")
echo "$x87"
soft_args=("${args[@]}")
[[ " ${args[*]} " == *" --benchmark_filter="* ]] || soft_args+=("--benchmark_filter=^BM_(Frame|Stage)/")
echo
echo "extended precision in software (x frame: of the software's own frame A)"
soft=$(build-bench-soft/bench/velmic_bench "${soft_args[@]}")
echo "$soft" | sed '/^targets$/,$d'
median() { awk -v name="$1" '$1 == name && $3 == "us" {print $2}'; }
# The ratio from runs of the two frames one right after the other, three
# times over, the middle one kept: the machine's load drifts between the
# long tables.
echo "software / x87 (frames run back to back, median of 3)"
for v in A B; do
  ratios=()
  for _ in 1 2 3; do
    a=$(build-bench/bench/velmic_bench "--benchmark_filter=^BM_Frame/$v\$" 2>/dev/null | median "BM_Frame/$v")
    b=$(build-bench-soft/bench/velmic_bench "--benchmark_filter=^BM_Frame/$v\$" 2>/dev/null | median "BM_Frame/$v")
    ratios+=("$(awk -v a="$a" -v b="$b" 'BEGIN {printf "%.3f %.3f %.3f", b / a, a, b}')")
  done
  printf '%s\n' "${ratios[@]}" | sort -n | sed -n 2p | awk -v v="$v" '{
    printf "  %-32s %9.3f  (goal <= 2)  %s   x87 %.3f us, software %.3f us\n", "frame " v " soft / x87", $1, $1 <= 2 ? "met" : "MISSED", $2, $3 }'
done
# The page's frame against this build's native frame, in headless Chromium.
echo
VELMIC_A=build-bench/velmic-a scripts/test_web.sh --test-name-pattern="headless run" |
  awk '!shown && match($0, /page frame.*/) { print substr($0, RSTART); shown = 1 }'
