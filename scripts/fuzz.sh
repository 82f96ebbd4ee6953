#!/usr/bin/env bash
# Builds the fuzz targets of fuzz/ (libFuzzer, AddressSanitizer and
# UndefinedBehaviorSanitizer, with clang) into build-fuzz/ and runs one of
# them, or each in turn, on its corpus: the seeds committed in
# fuzz/seeds/TARGET/ and what the fuzzer has found since, kept in
# build-fuzz/corpus/TARGET/ (fuzz/make_seeds.sh writes the seeds).
# Arguments after the target go to libFuzzer.
# Ends with a line per target: its executions, coverage and findings.
# Usage: scripts/fuzz.sh gif -max_total_time=30
#        scripts/fuzz.sh all -runs=100000
#        scripts/fuzz.sh list
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

TARGETS=(gouraud key_files command_line page_address terminal_keys gif png)
# Each target's own: the longest input worth trying, and its dictionary.
declare -A OWN=(
  [gouraud]="-max_len=36 -dict=$root/fuzz/gouraud.dict"
  [key_files]="-max_len=12000 -dict=$root/fuzz/key_files.dict"
  [command_line]="-max_len=2048 -dict=$root/fuzz/command_line.dict"
  [page_address]="-max_len=2048 -dict=$root/fuzz/page_address.dict"
  [terminal_keys]="-max_len=512 -dict=$root/fuzz/terminal_keys.dict"
  [gif]="-max_len=256"
  [png]="-max_len=256"
)

wanted=${1:-}
shift || true
if [ "$wanted" = list ]; then
  echo "${TARGETS[@]}"
  exit 0
fi
if [ "$wanted" = all ]; then
  targets=("${TARGETS[@]}")
elif [ -n "$wanted" ] && [ -n "${OWN[$wanted]+set}" ]; then
  targets=("$wanted")
else
  echo "usage: $0 TARGET|all|list [libFuzzer options]; targets: ${TARGETS[*]}" >&2
  exit 2
fi

scripts/need.sh clang libclang-rt-14-dev cmake libpng-dev libgif-dev libsdl2-dev
out=$root/build-fuzz
cmake -S . -B "$out" -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DVELMIC_FUZZ=ON -DVELMIC_TESTS=OFF >/dev/null
cmake --build "$out" -j "${FUZZ_BUILD_JOBS:-6}" --target "${targets[@]/%/_fuzz}" >/dev/null

# One line for a run: the executions its last status line counts, and the
# coverage (PCs and features) of the corpus it leaves, read back at once.
summary() {
  local name=$1 log=$2 status=$3 runs coverage
  runs=$(grep -aoE '^#[0-9]+' "$log" | tail -n 1 | tr -d '#' || true)
  if [ "$status" -ne 0 ]; then
    echo "fuzz: $name: FOUND A FAULT after ${runs:-?} executions (exit $status); the input is $out/$name-crash-* (see $log)"
    return
  fi
  # shellcheck disable=SC2086 # OWN's words are options
  coverage=$("$out/fuzz/${name}_fuzz" ${OWN[$name]} -runs=0 "$out/corpus/$name" "$root/fuzz/seeds/$name" 2>&1 |
    grep -aoE 'INITED cov: [0-9]+ ft: [0-9]+' | sed 's/INITED //' || true)
  echo "fuzz: $name: ${runs:-?} executions, ${coverage:-cov ?}, corpus $(ls "$out/corpus/$name" | wc -l) inputs, nothing found"
}

failed=0
for name in "${targets[@]}"; do
  mkdir -p "$out/corpus/$name"
  log=$out/$name.log
  echo "== fuzz: $name"
  # -timeout: one input running this long counts as a hang. A failing input
  # is kept as build-fuzz/NAME-crash-*; run the target on that file to
  # repeat it.
  status=0
  # shellcheck disable=SC2086 # OWN's words are options
  "$out/fuzz/${name}_fuzz" ${OWN[$name]} -timeout=10 -artifact_prefix="$out/$name-" "$@" \
    "$out/corpus/$name" "$root/fuzz/seeds/$name" >"$log" 2>&1 || status=$?
  summary "$name" "$log" "$status" | tee -a "$out/summary.txt"
  if [ "$status" -ne 0 ]; then
    grep -a -A3 -E '^\*\*\*|ERROR: (AddressSanitizer|UndefinedBehaviorSanitizer|libFuzzer)|runtime error' "$log" | head -20 >&2
    failed=1
  fi
done
exit "$failed"
