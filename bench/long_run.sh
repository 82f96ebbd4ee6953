#!/usr/bin/env bash
# Writes the raw dumps of a long scripted headless run of both variants, to
# compare byte for byte before and after a change that must not alter a pixel:
#   bench/long_run.sh BUILD_DIR OUT_DIR [FRAMES]
#   cmp OLD/a.raw NEW/a.raw && cmp OLD/b.raw NEW/b.raw
# The keys are a fixed pseudo-random walk of held control keys (several at
# once now and then), so the light swings all round, behind the eye and back.
set -euo pipefail
build=$1 out=$2 frames=${3:-5000}
mkdir -p "$out"
keys=$(awk -v frames="$frames" 'BEGIN {
  split("4B 4D 48 50 4E 4A", scan, " ")
  seed = 20240601; f = 1; list = ""
  while (f < frames) {
    seed = (seed * 16807) % 2147483647; key = scan[seed % 6 + 1]
    seed = (seed * 16807) % 2147483647; hold = seed % 60 + 1
    seed = (seed * 16807) % 2147483647; rest = seed % 40
    for (i = 0; i < hold && f < frames; i++) {
      list = list (list == "" ? "" : ",") f ":" key
      if (f % 7 == 0) list = list "," f ":" scan[f % 6 + 1]
      f++
    }
    f += rest
  }
  print list
}')
for v in a b; do
  "$build/velmic-$v" --headless --frames "$frames" --keys "$keys" --dump "$out/$v.raw" >/dev/null || [ $? -eq 1 ]
done
ls -l "$out"
