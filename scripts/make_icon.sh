#!/usr/bin/env bash
# Draws the desktop entry's icon, packaging/velmic.png, with the program
# itself: variant A's sphere lit from the upper left (25 steps Left, then
# 25 Up), captured at 4:3, cut square around the sphere, its background
# made transparent, 256 x 256. Builds first if needed. VELMIC_BUILD_DIR
# picks the build folder (default: build).
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/packages.sh
scripts/need.sh "${BUILD_PACKAGES[@]}" imagemagick
build_dir=${VELMIC_BUILD_DIR:-build}
if [ ! -f "$build_dir/CMakeCache.txt" ]; then
  cmake -S . -B "$build_dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
fi
cmake --build "$build_dir" -j "$(nproc)" --target velmic-a >/dev/null
keys=""
for frame in $(seq 1 25); do keys+="$frame:4B,"; done
for frame in $(seq 26 50); do keys+="$frame:48,"; done
shot=$(mktemp --suffix=.png)
trap 'rm -f "$shot"' EXIT
# The demo always exits with 1; 2 means the screenshot could not be written.
status=0
"$build_dir/velmic-a" --headless --frames 50 --keys "${keys%,}" --screenshot "$shot" --capture-4-3 2 >/dev/null ||
  status=$?
if [ "$status" -ne 1 ]; then
  echo "make_icon: the screenshot failed (exit code $status)" >&2
  exit 1
fi
# 640 x 480: the sphere lies within the middle 440 x 440.
convert "$shot" -crop 440x440+100+20 +repage -alpha set -fill none -draw 'color 0,0 floodfill' \
  -resize 256x256 -strip packaging/velmic.png
echo "packaging/velmic.png: $(stat -c %s packaging/velmic.png) bytes"
