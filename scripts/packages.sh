# The Debian packages each script needs; sourced by run.sh, test.sh, bench.sh.
BUILD_PACKAGES=(cmake make g++ pkg-config libsdl2-dev libpng-dev libgif-dev)
TEST_PACKAGES=(libgtest-dev clang libclang-rt-14-dev xvfb xdotool x11-utils imagemagick libx11-dev openbox weston)
BENCH_PACKAGES=(libbenchmark-dev libosmesa6-dev)
