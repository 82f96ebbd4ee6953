#!/usr/bin/env bash
# The Windows build and its tests under Wine: the libraries (built once into
# a cache by scripts/windows_deps.sh), the MinGW-w64 cross build with its
# tests, the same frames as the Linux build's, the Windows programs driven
# from outside (headless, and the window on a virtual X server), and
# velmic-windows.zip.
#   scripts/test_windows.sh [LINUX_BUILD_DIR]    (build, test.sh's, by default)
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/packages.sh
scripts/need.sh "${WINDOWS_PACKAGES[@]}" "${WINDOWS_TEST_PACKAGES[@]}"
linux=${1:-build}
jobs=${JOBS:-$(nproc)}

echo "== libraries (64-bit Windows)"
scripts/windows_deps.sh
echo "== build (64-bit Windows, cross, MinGW-w64)"
cmake -S . -B build-windows -DCMAKE_TOOLCHAIN_FILE=cmake/x86_64-w64-mingw32.cmake \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVELMIC_TESTS=ON >/dev/null
cmake --build build-windows -j "$jobs" --target all velmic_zip
# A Wine server in the build's prefix for the tests, started with nothing of
# theirs open: one that a test started would hold that test's output open
# until the server ended.
export WINEPREFIX=$PWD/build-windows/wine
wineserver --wait
wineserver --persistent
trap 'wineserver --kill' EXIT
build-windows/tests/velmic-a --help >/dev/null 2>&1 </dev/null
echo "== tests (Windows, under Wine)"
ctest --test-dir build-windows --output-on-failure -j "$jobs"
echo "== the same frames on Linux and on Windows"
scripts/same_frames.sh "$linux" build-windows/tests 3000
wineserver --kill
trap - EXIT
echo "== the Windows programs from outside, under Wine (headless, and the window on a virtual X server)"
cmake --build "$linux" -j "$jobs" --target velmic_wine_tests
VELMIC_WINDOWS_BUILD=$PWD/build-windows "$linux"/tests/velmic_wine_tests
echo "== velmic-windows.zip"
unzip -l build-windows/velmic-windows.zip
