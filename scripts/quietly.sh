#!/usr/bin/env bash
# Runs a build quietly: its whole output on standard error when it fails
# (and its exit code), else only what is not a progress line (a warning,
# say). ./run.sh and ./web.sh build through it.
#   scripts/quietly.sh COMMAND [ARGUMENT...]
set -euo pipefail
log=$(mktemp)
trap 'rm -f "$log"' EXIT
status=0
"$@" >"$log" 2>&1 || status=$?
if [ "$status" -ne 0 ]; then
  cat "$log" >&2
  exit "$status"
fi
# CMake's and make's progress, and Emscripten's as it builds its libraries
# the first time.
grep -vE '^\[ *[0-9]+%\] |^Consolidate compiler generated dependencies|^cache:INFO: ' "$log" >&2 || true
