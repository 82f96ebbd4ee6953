#!/usr/bin/env bash
# Checks the Debian package: its fields, its files (these and no others,
# owned by root) and its dependencies (the libraries the programs link, as
# dpkg-shlibdeps found them, each with its version). Prints the file list
# and the dependencies.
# Usage: scripts/check_package.sh PACKAGE.deb
set -euo pipefail
deb=$(realpath "$1")
cd "$(dirname "$0")/.."
fail() {
  echo "check_package: $deb: $*" >&2
  exit 1
}
field() { dpkg-deb -f "$deb" "$1"; }

version=$(sed -n 's/^project(velmic VERSION \([0-9.]*\) .*/\1/p' CMakeLists.txt)
[ "$(field Package)" = velmic ] || fail "Package is '$(field Package)'"
[ "$(field Version)" = "$version" ] || fail "Version is '$(field Version)', the project's $version"
[ "$(field Architecture)" = "$(dpkg --print-architecture)" ] || fail "Architecture is '$(field Architecture)'"
[ "$(field Section)" = games ] || fail "Section is '$(field Section)'"

expected=$({
  printf '%s\n' ./usr/bin/velmic-a ./usr/bin/velmic-b \
    ./usr/share/applications/velmic-a.desktop ./usr/share/applications/velmic-b.desktop \
    ./usr/share/doc/velmic/README.md ./usr/share/icons/hicolor/256x256/apps/velmic.png \
    ./usr/share/man/man6/velmic-a.6.gz ./usr/share/man/man6/velmic-b.6.gz
  for f in docs/*; do echo "./usr/share/doc/velmic/$f"; done
} | sort)
listing=$(dpkg-deb -c "$deb")
files=$(awk '$1 !~ /^d/ {print $6}' <<<"$listing" | sort)
if [ "$files" != "$expected" ]; then
  diff <(echo "$expected") <(echo "$files") >&2 || true
  fail "other files than expected (< expected, > in the package)"
fi
awk '$2 != "root/root" {bad = 1} END {exit bad}' <<<"$listing" || fail "files not owned by root"
grep -q '^-rwxr-xr-x .* \./usr/bin/velmic-a$' <<<"$listing" || fail "velmic-a is not executable by all"
grep -q '^l.* \./usr/share/man/man6/velmic-b\.6\.gz -> velmic-a\.6\.gz$' <<<"$listing" ||
  fail "velmic-b's manual page is not a link to velmic-a's"

depends=$(field Depends)
names=$(tr ',' '\n' <<<"$depends" | sed 's/(.*//; s/ //g' | sort | tr '\n' ' ')
[ "$names" = "libc6 libgcc-s1 libpng16-16 libsdl2-2.0-0 libstdc++6 " ] || fail "depends on: $names"
tr ',' '\n' <<<"$depends" | grep -vq '(>= ' && fail "a dependency without its version: $depends"

echo "$files"
echo "Depends: $depends"
