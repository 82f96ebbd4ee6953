#!/usr/bin/env bash
# Builds the page with Debian's Emscripten into build-web/web/site/.
set -euo pipefail
cd "$(dirname "$0")/.."
# Debian's Emscripten runs its tools on the system's node with Debian's own
# JavaScript modules.
export NODE_PATH=/usr/share/nodejs${NODE_PATH:+:$NODE_PATH}
# (emcmake echoes its command line on standard error.)
emcmake cmake -S . -B build-web -DCMAKE_BUILD_TYPE=Release -DVELMIC_TESTS=OFF 2> >(grep -v '^configure: ' >&2) >/dev/null
cmake --build build-web -j "$(nproc)"
