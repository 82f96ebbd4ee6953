#!/usr/bin/env bash
# The README's install, in the order it gives it: ./run.sh (here with
# --headless --frames 1, to end at once), then cmake --install build
# --prefix PREFIX, which must find everything it installs built. In a copy
# of the source tree, so that the build this test belongs to is left alone.
set -euo pipefail
source_dir=$(cd "$(dirname "$0")/../.." && pwd)
work=$(mktemp -d "${TMPDIR:-/tmp}/velmic-test-readme-install.XXXXXX")
trap 'rm -rf "$work"' EXIT
fail() {
  echo "FAILED: $*" >&2
  exit 1
}

# The tree as a user has it: no build folders, nothing git ignores.
mkdir "$work/velmic"
tar -C "$source_dir" --exclude='./build*' --exclude=./.git --exclude=node_modules --exclude='*.raw' \
  --exclude='*.tmp-*' -cf - . | tar -C "$work/velmic" -xf -
cd "$work/velmic"

status=0
./run.sh --headless --frames 1 >"$work/run.out" 2>"$work/run.err" || status=$?
[ "$status" -eq 1 ] || fail "./run.sh exited $status, not 1: $(cat "$work/run.err")"
grep -qE '^[0-9]{3}\.[0-9]{2} klatek/sek$' <(tr -d '\r' <"$work/run.out") || fail "./run.sh printed: $(cat "$work/run.out")"
echo "ok: ./run.sh built and ran"

cmake --install build --prefix "$work/prefix" >"$work/install.log" 2>&1 ||
  fail "cmake --install after ./run.sh: $(cat "$work/install.log")"
for file in games/velmic-a games/velmic-b share/man/man6/velmic-a.6.gz share/man/man6/velmic-b.6.gz \
  share/doc/velmic/copyright share/doc/velmic/changelog.gz share/applications/velmic-a.desktop; do
  [ -e "$work/prefix/$file" ] || fail "cmake --install after ./run.sh: no $file"
done
[ "$("$work/prefix/games/velmic-b" --version)" = "velmic-b $(sed -n 's/^project(velmic VERSION \([0-9.]*\) .*/\1/p' CMakeLists.txt)" ] ||
  fail "the installed velmic-b does not say its version"
echo "ok: cmake --install build --prefix PREFIX installed everything"
