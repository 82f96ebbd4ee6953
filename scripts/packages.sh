# The Debian packages each script needs; sourced by run.sh, test.sh, bench.sh
# and scripts/make_package.sh.
BUILD_PACKAGES=(cmake make g++ pkg-config libsdl2-dev libpng-dev libgif-dev retroarch-dev libavcodec-dev libavformat-dev
                libswscale-dev)
TEST_PACKAGES=(retroarch libgtest-dev tmux clang libclang-rt-14-dev xvfb xdotool x11-utils imagemagick libx11-dev gifsicle libmpfr-dev openbox weston
               desktop-file-utils groff-base lintian python3-pil ffmpeg)
# The Debian package's build (dpkg-shlibdeps finds its dependencies).
PACKAGE_PACKAGES=(dpkg-dev)
# The 64-bit ARM cross build and the emulator its tests run under.
CROSS_PACKAGES=(g++-aarch64-linux-gnu qemu-user libpng-dev:arm64 libgif-dev:arm64 libgtest-dev:arm64 libmpfr-dev:arm64)
BENCH_PACKAGES=(libbenchmark-dev libosmesa6-dev libchafa-dev)
WEB_PACKAGES=(emscripten busybox)
WEB_TEST_PACKAGES=(chromium firefox-esr nodejs python3-pil)
# The Windows cross build (scripts/windows_deps.sh builds its libraries) and
# Wine for its tests.
WINDOWS_PACKAGES=(g++-mingw-w64-x86-64-posix cmake make dpkg-dev xz-utils googletest)
WINDOWS_TEST_PACKAGES=(wine wine64 unzip)
