#!/usr/bin/env bash
# Installs what is missing, builds, and starts variant A (arguments go to it).
set -euo pipefail
cd "$(dirname "$0")"
source scripts/packages.sh
scripts/need.sh "${BUILD_PACKAGES[@]}"
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVELMIC_TESTS=OFF >/dev/null
cmake --build build -j "$(nproc)" --target velmic-a velmic-b
exec build/velmic-a "$@"
