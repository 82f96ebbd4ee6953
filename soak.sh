#!/usr/bin/env bash
# The long checks that test.sh has no time for, all under AddressSanitizer
# and UndefinedBehaviorSanitizer:
#   - a million frames of seeded random key scripts, the light's marker and
#     column 319 checked in every frame;
#   - 200,000 rounds of random command lines;
#   - every exit path of the headless program, and the break signals of the
#     window on a virtual display, 20 times over;
#   - 10^8 executions of the rasteriser's fuzz target, and 10^7 of each
#     other one: key files and lists, the command line, the page's address,
#     the terminal's input, the GIF and the PNG encoders;
#   - 10^5 frames of random harmless keys in the terminal backend under a
#     slow reader, and in the page in Chromium (paced at 70 Hz, and without
#     pacing): the frames of the native replay of their keys, memory flat
#     (in the normal build: a sanitizer's memory would not stay flat);
#   - 10^9 operands for each operation of the software extended precision
#     against the x87, and 20,000 frames of random keys per variant that
#     must be byte-identical from the x87 and from the software (both in
#     the normal builds: these check arithmetic, not memory).
# An hour or two on 16 cores, most of it the fuzzing. The counts can be
# changed: SOAK_FRAMES, SOAK_COMMAND_LINES, SOAK_EXIT_REPEAT, SOAK_FUZZ_RUNS,
# SOAK_PARSER_FUZZ_RUNS, SOAK_BACKEND_FRAMES, SOAK_OPERANDS, SOAK_SAME_FRAMES;
# SOAK_JOBS is how many run at once (all cores by default), SOAK_BUILD the
# build folder (test.sh's sanitizer build by default).
set -euo pipefail
cd "$(dirname "$0")"
source scripts/packages.sh
scripts/need.sh "${BUILD_PACKAGES[@]}" "${TEST_PACKAGES[@]}" "${WEB_PACKAGES[@]}" "${WEB_TEST_PACKAGES[@]}"
jobs=${SOAK_JOBS:-$(nproc)}
frames=${SOAK_FRAMES:-1000000}
command_lines=${SOAK_COMMAND_LINES:-200000}
exit_repeat=${SOAK_EXIT_REPEAT:-20}
fuzz_runs=${SOAK_FUZZ_RUNS:-100000000}
parser_fuzz_runs=${SOAK_PARSER_FUZZ_RUNS:-10000000}
backend_frames=${SOAK_BACKEND_FRAMES:-100000}
operands=${SOAK_OPERANDS:-1000000000}
same_frames=${SOAK_SAME_FRAMES:-20000}
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1

echo "== build (ASan + UBSan)"
build=${SOAK_BUILD:-build-asan}
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Debug -DVELMIC_SANITIZE=ON -DVELMIC_TESTS=ON >/dev/null
cmake --build "$build" -j "$jobs"
tests=$build/tests/velmic_tests
logs=$build/soak
rm -rf "$logs"
mkdir -p "$logs"

# Runs each gtest test matching $1 as a process of its own, $jobs at a time,
# with the environment given after it; the log of a failed one is shown.
run_each() {
  local filter=$1
  shift
  "$tests" --gtest_list_tests --gtest_filter="$filter" |
    awk '/^[^ ]/ {suite = $1} /^  / {print suite $1}' |
    xargs -P "$jobs" -I{} sh -c 'name=$1 binary=$2; shift 2; log="$0/$(echo "$name" | tr / _).log"
      if env "$@" "$binary" --gtest_filter="$name" >"$log" 2>&1; then echo "ok    $name"
      else echo "FAIL  $name"; cat "$log"; exit 1; fi' "$logs" {} "$tests" "$@"
}

echo "== $frames frames of random key scripts"
run_each 'Scripts/LightAnywhere.*' VELMIC_SOAK_FRAMES="$frames"
grep -h ' frames: ' "$logs"/*LightAnywhere*.log

echo "== $command_lines rounds of random command lines"
run_each 'CommandLine.Random*' VELMIC_SOAK_COMMAND_LINES="$command_lines"

echo "== every exit path, $exit_repeat times"
run_each 'Headless/ExitPaths.*:Backends/BreakSignals.*:TickThread.*:FailedFiles.*' GTEST_REPEAT="$exit_repeat"

echo "== fuzz: the triangle rasteriser, $fuzz_runs executions"
FUZZ_BUILD_JOBS=$jobs scripts/fuzz.sh gouraud -fork="$jobs" -runs="$fuzz_runs"
for target in $(scripts/fuzz.sh list); do
  [ "$target" = gouraud ] && continue
  echo "== fuzz: $target, $parser_fuzz_runs executions"
  FUZZ_BUILD_JOBS=$jobs scripts/fuzz.sh "$target" -fork="$jobs" -runs="$parser_fuzz_runs"
done
echo "== $operands operands per operation: the software extended precision against the x87"
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVELMIC_TESTS=ON >/dev/null
cmake --build build -j "$jobs"
cmake -S . -B build-soft -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVELMIC_TESTS=ON -DVELMIC_SOFT_FPU=ON >/dev/null
cmake --build build-soft -j "$jobs"
tests=build/tests/velmic_tests
run_each 'SoftExt/Hardware.*:SoftExtHardware.ConversionsInAreExact' VELMIC_ARITHMETIC_OPERANDS="$operands"

echo "== $backend_frames frames of random keys in the terminal and in the page (side by side, ~25 minutes)"
VELMIC_SOAK_TERMINAL_FRAMES=$backend_frames build/tests/velmic_tests --gtest_filter='TerminalSoak.*' \
  >"$logs/terminal-soak.log" 2>&1 &
terminal=$!
page=0
# (Its two tests have an hour each; their file two and a half, the run three.)
VELMIC_WEB_TESTS=tests/web/page_soak.mjs VELMIC_SOAK_PAGE_FRAMES=$backend_frames \
  VELMIC_WEB_TEST_TIMEOUT=9000000 VELMIC_WEB_TIMEOUT=3h scripts/test_web.sh \
  >"$logs/page-soak.log" 2>&1 || page=$?
wait "$terminal" && terminal=0 || terminal=$?
grep -hE '^(# )?(timing=|[0-9]+ frames;|[0-9]+ keys saved)' "$logs/terminal-soak.log" "$logs/page-soak.log" | sort -u
if [ "$terminal" -ne 0 ] || [ "$page" -ne 0 ]; then
  cat "$logs/terminal-soak.log" "$logs/page-soak.log"
  exit 1
fi

echo "== $same_frames frames of random keys: the x87 and the software give the same dumps"
scripts/same_frames.sh build build-soft "$same_frames"
echo "== soak passed"
