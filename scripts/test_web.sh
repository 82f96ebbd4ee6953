#!/usr/bin/env bash
# The page's tests in the system's headless Chromium and Firefox (tests/web/),
# against the native build in build/ (made first by test.sh; VELMIC_A and
# VELMIC_B name others). Arguments go to node --test; VELMIC_WEB_TESTS names
# other test files (the long run: tests/web/page_soak.mjs).
#
# Time limits, so that a hang fails instead of waiting for ever: each test
# file, and each test that sets none of its own, VELMIC_WEB_TEST_TIMEOUT
# milliseconds (5 minutes; the slowest file takes about 20 s), and the whole
# run VELMIC_WEB_TIMEOUT as timeout(1) takes it (20m).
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
limit=${VELMIC_WEB_TIMEOUT:-20m}
status=0
VELMIC_SITE=build-web/web/site VELMIC_A=${VELMIC_A:-build/velmic-a} VELMIC_B=${VELMIC_B:-build/velmic-b} \
  timeout --kill-after=30s "$limit" \
  node --test --test-concurrency=1 --test-timeout="${VELMIC_WEB_TEST_TIMEOUT:-300000}" "$@" ${VELMIC_WEB_TESTS:-tests/web/} ||
  status=$?
if [ "$status" -eq 124 ] || [ "$status" -eq 137 ]; then
  echo "scripts/test_web.sh: the page's tests did not end within $limit" >&2
fi
exit "$status"
