#!/usr/bin/env bash
# Checks the Debian package: its fields, its files (these and no others,
# owned by root: the programs in /usr/games, no large picture in the docs),
# its copyright file and changelog, its dependencies (the libraries the
# programs link, as dpkg-shlibdeps found them, each with its version), and
# lintian's word on it: no tag at any level, pedantic and experimental
# included. Prints the file list and the dependencies.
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
  printf '%s\n' ./usr/games/velmic-a ./usr/games/velmic-b \
    ./usr/share/applications/velmic-a.desktop ./usr/share/applications/velmic-b.desktop \
    ./usr/share/doc/velmic/README.md ./usr/share/doc/velmic/copyright ./usr/share/doc/velmic/changelog.gz \
    ./usr/share/icons/hicolor/256x256/apps/velmic.png \
    ./usr/share/man/man6/velmic-a.6.gz ./usr/share/man/man6/velmic-b.6.gz
  for f in docs/*; do [ "$f" = docs/velmic-a.gif ] || echo "./usr/share/doc/velmic/$f"; done
  # The libretro cores, built where the libretro header is.
  if [ -f /usr/include/libretro-common/libretro.h ]; then
    triplet=$(dpkg-architecture -qDEB_HOST_MULTIARCH)
    for core in velmic_a_libretro velmic_b_libretro; do
      echo "./usr/lib/$triplet/libretro/$core.so"
      echo "./usr/share/libretro/info/$core.info"
    done
    echo ./usr/share/lintian/overrides/velmic
  fi
} | sort)
listing=$(dpkg-deb -c "$deb")
files=$(awk '$1 !~ /^d/ {print $6}' <<<"$listing" | sort)
if [ "$files" != "$expected" ]; then
  diff <(echo "$expected") <(echo "$files") >&2 || true
  fail "other files than expected (< expected, > in the package)"
fi
awk '$2 != "root/root" {bad = 1} END {exit bad}' <<<"$listing" || fail "files not owned by root"
grep -q '^-rwxr-xr-x .* \./usr/games/velmic-a$' <<<"$listing" || fail "velmic-a is not executable by all"
# No picture of more than 100 kB among the docs (the README's 5 MB recording
# stays out).
awk '$6 ~ /^\.\/usr\/share\/doc\// && $3 > 100000 {print $6; bad = 1} END {exit bad}' <<<"$listing" >&2 ||
  fail "large files in the docs (above)"
grep -q '^l.* \./usr/share/man/man6/velmic-b\.6\.gz -> velmic-a\.6\.gz$' <<<"$listing" ||
  fail "velmic-b's manual page is not a link to velmic-a's"

depends=$(field Depends)
names=$(tr ',' '\n' <<<"$depends" | sed 's/(.*//; s/ //g' | sort | tr '\n' ' ')
# The MP4 recorder's libraries, by Debian 12's names (the package is built
# for the distribution it is built on).
[ "$names" = "libavcodec59 libavformat59 libavutil57 libc6 libgcc-s1 libpng16-16 libsdl2-2.0-0 libstdc++6 libswscale6 zlib1g " ] ||
  fail "depends on: $names"
tr ',' '\n' <<<"$depends" | grep -vq '(>= ' && fail "a dependency without its version: $depends"

# The copyright file is the licence, in Debian's machine-readable format.
unpacked=$(mktemp -d)
trap 'rm -rf "$unpacked"' EXIT
dpkg-deb -x "$deb" "$unpacked"
copyright=$unpacked/usr/share/doc/velmic/copyright
head -1 "$copyright" | grep -qx 'Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' ||
  fail "the copyright file is not in the machine-readable format"
notice=$(sed -n 's/^Copyright (c) //p' LICENSE)
grep -qx "Copyright: $notice" "$copyright" || fail "the copyright file does not say 'Copyright: $notice'"
# The licence's text after its notice, as the copyright file's only
# continuation lines (" ." an empty line).
diff <(sed '1,/^Copyright (c) /d' LICENSE | sed '/./,$!d') <(sed -n 's/^ //p' "$copyright" | sed 's/^\.$//') >&2 ||
  fail "the copyright file's licence is not LICENSE's"
# The changelog's newest entry is this version.
changelog_version=$(gzip -dc "$unpacked/usr/share/doc/velmic/changelog.gz" | dpkg-parsechangelog -l - -S Version)
[ "$changelog_version" = "$version" ] || fail "the changelog's newest entry is $changelog_version, not $version"

# lintian: no error, no warning, nor any tag of a lower level. (Run as root,
# it says it should not be: that line alone is left out.)
if ! lintian --pedantic --display-info --display-experimental --fail-on error,warning,info,pedantic,experimental \
  "$deb" 2> >(grep -vx 'running with root privileges is not recommended!' >&2); then
  fail "lintian's tags (above)"
fi

echo "$files"
echo "Depends: $depends"
