#!/usr/bin/env bash
# Builds the rasteriser's fuzz target with libFuzzer, AddressSanitizer and
# UndefinedBehaviorSanitizer into build-fuzz/ and runs it on the corpus kept
# there. Arguments go to libFuzzer.
# Usage: scripts/fuzz.sh -max_total_time=30   or   scripts/fuzz.sh -runs=100000
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/need.sh clang libclang-rt-14-dev
out=build-fuzz
mkdir -p "$out/corpus"
# Coverage guides the fuzzer through the rasteriser only, less its pixel
# loop; the checks around it run without, which makes each run several times
# faster. Both stay under the sanitizers.
flags=(-std=c++20 -O2 -g -Wall -Wextra -Isrc -Itests/support -fno-sanitize-recover=all)
clang++ "${flags[@]}" -fsanitize=fuzzer-no-link,address,undefined \
  -fsanitize-coverage-ignorelist=fuzz/coverage_ignore.txt -c src/proc/gouraud.cpp -o "$out/gouraud.o"
clang++ "${flags[@]}" -fsanitize=address,undefined -c fuzz/gouraud_fuzz.cpp -o "$out/gouraud_fuzz.o"
# The wide paths, which the target holds to the plain one's bytes.
wide=(src/cpu.cpp src/wide/dispatch.cpp src/wide/wide.cpp)
wide_flags=(-fno-math-errno -Wno-psabi -ffp-contract=off)
if [ "$(uname -m)" = x86_64 ]; then
  wide+=(src/wide/avx2.cpp src/wide/avx2_raster.cpp src/wide/avx512.cpp src/wide/avx512_raster.cpp
         src/wide/avx512_double.cpp src/wide/avx512_faces.cpp)
  wide_flags+=(-DVELMIC_AVX2_KERNELS -DVELMIC_AVX512_KERNELS)
fi
objects=()
for source in "${wide[@]}"; do
  object="$out/$(basename "$source" .cpp).o"
  extra=()
  case $source in
    *avx2*) extra=(-mavx2) ;;
    *avx512*) extra=(-mavx512f -mavx512bw -mavx512vl -mavx512dq -mbmi2) ;;
  esac
  clang++ "${flags[@]}" "${wide_flags[@]}" "${extra[@]}" -fsanitize=fuzzer-no-link,address,undefined \
    -fsanitize-coverage-ignorelist=fuzz/coverage_ignore.txt -c "$source" -o "$object"
  objects+=("$object")
done
clang++ -fsanitize=fuzzer,address,undefined "$out/gouraud.o" "$out/gouraud_fuzz.o" "${objects[@]}" -o "$out/gouraud_fuzz"

# Writes the little-endian int32 values given as one seed file.
seed() {
  local file=$1 v
  shift
  for v in "$@"; do
    printf "$(printf '\\x%02x\\x%02x\\x%02x\\x%02x' $((v & 255)) $((v >> 8 & 255)) $((v >> 16 & 255)) $((v >> 24 & 255)))"
  done >"$out/corpus/$file"
}
if [ -z "$(ls -A "$out/corpus")" ]; then
  #       X1     X2     X3     Y1     Y2     Y3     K1  K2   K3
  seed covers -1000  2000   500 -1000  -1000  3000    0 255 128
  seed behind   100   200 65535    50     60 65535    0 255 128
  seed collinear  0    33   100     0     50   151    0   0   0
  seed leftclip -100   50  -100     0      0     1    0 255   0
fi

# -timeout: one input running this long counts as a hang. A failing input is
# kept as build-fuzz/crash-*; run the target on that file to repeat it.
exec "$out/gouraud_fuzz" -max_len=36 -timeout=10 -dict=fuzz/gouraud.dict -artifact_prefix="$out/" "$@" "$out/corpus"
