#!/usr/bin/env bash
# Records one full turn of the sphere (360 frames, one degree each) of
# variant A, headless, into docs/velmic-a.gif for the README. Builds first
# if needed. VELMIC_BUILD_DIR picks the build folder (default: build).
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/packages.sh
scripts/need.sh "${BUILD_PACKAGES[@]}"
build_dir=${VELMIC_BUILD_DIR:-build}
if [ ! -f "$build_dir/CMakeCache.txt" ]; then
  cmake -S . -B "$build_dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
fi
cmake --build "$build_dir" -j "$(nproc)" --target velmic-a >/dev/null
mkdir -p docs
# The demo always exits with 1 (its report goes to standard output); 2 means
# the recording could not be written, and the message says why.
status=0
"$build_dir/velmic-a" --headless --frames 360 --record docs/velmic-a.gif >/dev/null || status=$?
if [ "$status" -ne 1 ]; then
  echo "make_readme_gif: recording failed (exit code $status)" >&2
  exit 1
fi
echo "docs/velmic-a.gif: $(stat -c %s docs/velmic-a.gif) bytes"
