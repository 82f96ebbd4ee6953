#!/usr/bin/env bash
# Builds the page and takes the README's pictures of it in headless Chromium:
# docs/web-page.png and docs/web-touch.png.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/packages.sh
scripts/need.sh "${WEB_PACKAGES[@]}" "${WEB_TEST_PACKAGES[@]}"
scripts/build_web.sh >/dev/null
[ -d tests/web/node_modules ] || (cd tests/web && npm ci --no-audit --no-fund --loglevel=error)
mkdir -p docs
node tests/web/screenshots.mjs build-web/web/site docs
