#!/usr/bin/env bash
# The page's tests in the system's headless Chromium and Firefox (tests/web/),
# against the native build in build/ (made first by test.sh; VELMIC_A and
# VELMIC_B name others). Arguments go to node --test; VELMIC_WEB_TESTS names
# other test files (the long run: tests/web/page_soak.mjs).
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/packages.sh
scripts/need.sh "${WEB_PACKAGES[@]}" "${WEB_TEST_PACKAGES[@]}"
command -v npm >/dev/null || scripts/need.sh npm
scripts/build_web.sh >/dev/null
# The DevTools protocol client, as locked; it never fetches a browser.
if [ ! tests/web/node_modules/.package-lock.json -nt tests/web/package-lock.json ]; then
  (cd tests/web && npm ci --no-audit --no-fund --loglevel=error)
fi
VELMIC_SITE=build-web/web/site VELMIC_A=${VELMIC_A:-build/velmic-a} VELMIC_B=${VELMIC_B:-build/velmic-b} \
  node --test --test-concurrency=1 "$@" ${VELMIC_WEB_TESTS:-tests/web/}
