#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test: in a normal build,
# in one with the extended precision in software, in a 64-bit ARM cross
# build under qemu-aarch64, and under AddressSanitizer and
# UndefinedBehaviorSanitizer; the builds must give the same frames. The
# page's tests run once, in headless Chromium, and each fuzz target briefly;
# the Windows build's under Wine. The Debian package is built and its files,
# dependencies and copyright file checked, and lintian must find nothing to
# say of it. JOBS (the processors by default) sets how many
# jobs build and test.
set -euo pipefail
cd "$(dirname "$0")"
source scripts/packages.sh
scripts/need.sh "${BUILD_PACKAGES[@]}" "${TEST_PACKAGES[@]}" "${CROSS_PACKAGES[@]}" "${PACKAGE_PACKAGES[@]}"
jobs=${JOBS:-$(nproc)}
export JOBS=$jobs

echo "== build"
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVELMIC_TESTS=ON >/dev/null
cmake --build build -j "$jobs"
echo "== tests"
ctest --test-dir build --output-on-failure -j "$jobs"
echo "== the Debian package: its files, its dependencies, lintian"
rm -f build/velmic_*.deb
(cd build && cpack -G DEB >/dev/null)
scripts/check_package.sh build/velmic_*.deb
echo "== the page (WebAssembly, headless Chromium)"
scripts/test_web.sh

echo "== FSINCOS against the correctly rounded values, over the angles the program reaches"
build/tests/velmic_tests --gtest_filter='SoftExtHardware.FsincosAgreement*' | grep ' angles: '

echo "== build (extended precision in software)"
cmake -S . -B build-soft -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVELMIC_TESTS=ON -DVELMIC_SOFT_FPU=ON >/dev/null
cmake --build build-soft -j "$jobs"
echo "== tests (extended precision in software)"
ctest --test-dir build-soft --output-on-failure -j "$jobs"
echo "== the same frames from the x87 and from the software"
scripts/same_frames.sh build build-soft 2000

echo "== build (64-bit ARM, cross, no window)"
cmake -S . -B build-arm64 -DCMAKE_TOOLCHAIN_FILE=cmake/aarch64-linux-gnu.cmake -DVELMIC_WINDOW=OFF \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVELMIC_TESTS=ON >/dev/null
cmake --build build-arm64 -j "$jobs"
echo "== tests (64-bit ARM, under qemu-aarch64)"
ctest --test-dir build-arm64 --output-on-failure -j "$jobs"
echo "== the same frames on x86-64 and on 64-bit ARM"
scripts/same_frames.sh build build-arm64/tests 1000

echo "== Windows (64-bit, MinGW-w64 cross build, under Wine)"
scripts/test_windows.sh build

echo "== build (ASan + UBSan)"
cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=Debug -DVELMIC_SANITIZE=ON -DVELMIC_TESTS=ON >/dev/null
cmake --build build-asan -j "$jobs"
echo "== tests (ASan + UBSan)"
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  ctest --test-dir build-asan --output-on-failure -j "$jobs"

echo "== fuzz: the rasteriser and every parser and encoder, 10 s each (ASan + UBSan)"
scripts/fuzz.sh all -max_total_time=10
