#!/usr/bin/env bash
# Installs what is missing, builds, and starts variant A (arguments go to it).
# The build says nothing unless something is wrong: its whole output when it
# fails, else only what is not a progress line (a warning, say). It builds
# everything `cmake --install build` installs (the programs, the manual
# page, the changelog), so the README's install works after it.
set -euo pipefail
cd "$(dirname "$0")"
source scripts/packages.sh
scripts/need.sh "${BUILD_PACKAGES[@]}"
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVELMIC_TESTS=OFF >/dev/null
scripts/quietly.sh cmake --build build -j "$(nproc)"
exec build/velmic-a "$@"
