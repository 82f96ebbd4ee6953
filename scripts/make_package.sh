#!/usr/bin/env bash
# Builds the Debian package, build-package/velmic_VERSION_ARCH.deb: the two
# programs (in /usr/games), their manual page, the README and docs, the
# copyright file and the changelog, the desktop entries and their icon,
# built with Debian's hardening flags. Installs what is missing first. Then,
# as root (or with sudo):
#   apt install ./build-package/velmic_*.deb     (and: apt remove velmic)
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/packages.sh
scripts/need.sh "${BUILD_PACKAGES[@]}" "${PACKAGE_PACKAGES[@]}"
build_dir=build-package
cmake -S . -B "$build_dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVELMIC_TESTS=OFF >/dev/null
log=$(mktemp)
trap 'rm -f "$log"' EXIT
# Quiet unless something is wrong, as ./run.sh.
if ! (cmake --build "$build_dir" -j "$(nproc)" && cd "$build_dir" && cpack -G DEB) >"$log" 2>&1; then
  cat "$log" >&2
  exit 1
fi
ls "$build_dir"/velmic_*.deb
