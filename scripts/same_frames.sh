#!/usr/bin/env bash
# Runs bench/long_run.sh's walk of random keys in two builds and requires
# byte-identical dumps of every frame, per variant: two arithmetics, or
# two processors, must give the same frames.
#   scripts/same_frames.sh BUILD_DIR OTHER_BUILD_DIR FRAMES
set -euo pipefail
cd "$(dirname "$0")/.."
first=$1 second=$2 frames=$3
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
declare -A sums
for build in "$first" "$second"; do
  bench/long_run.sh "$build" "$out/run" "$frames" >/dev/null
  for v in a b; do
    sums[$build/$v]=$(sha256sum <"$out/run/$v.raw" | cut -c1-16)
    size=$(stat -c %s "$out/run/$v.raw")
    [ "$size" -eq $((frames * 64000)) ] || { echo "$build/velmic-$v: $size bytes, not $frames frames" >&2; exit 1; }
  done
  rm -rf "$out/run"
done
for v in a b; do
  if [ "${sums[$first/$v]}" != "${sums[$second/$v]}" ]; then
    echo "velmic-$v: $first and $second differ within $frames frames" >&2
    exit 1
  fi
  echo "velmic-$v: $frames frames identical in $first and $second (sha256 ${sums[$first/$v]})"
done
