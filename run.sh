#!/usr/bin/env bash
# Installs what is missing, builds, and starts variant A (arguments go to it).
# The build says nothing unless something is wrong: its whole output when it
# fails, else only what is not a progress line (a warning, say).
set -euo pipefail
cd "$(dirname "$0")"
source scripts/packages.sh
scripts/need.sh "${BUILD_PACKAGES[@]}"
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVELMIC_TESTS=OFF >/dev/null
log=$(mktemp)
if ! cmake --build build -j "$(nproc)" --target velmic-a velmic-b >"$log" 2>&1; then
  cat "$log" >&2
  rm -f "$log"
  exit 1
fi
grep -vE '^\[ *[0-9]+%\] |^Consolidate compiler generated dependencies' "$log" >&2 || true
rm -f "$log"
exec build/velmic-a "$@"
