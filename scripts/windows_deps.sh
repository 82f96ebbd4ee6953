#!/usr/bin/env bash
# The libraries of the Windows build, cross-built once with Debian's
# MinGW-w64 into a cache (~/.cache/velmic/mingw, or $VELMIC_MINGW_DEPS):
# SDL2, libpng and zlib from Debian's own source packages, GoogleTest from
# the sources Debian ships in its googletest package. Debian has none of them
# built for Windows. The sources come through apt (`apt-get source`, from a
# deb-src entry in a file of this project's own under
# /etc/apt/sources.list.d/), so each is checked against the archive's signed
# index as any package is. Static libraries only: the programs need no DLL.
#   scripts/windows_deps.sh    (does nothing when the cache is up to date)
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
source scripts/packages.sh
scripts/need.sh "${WINDOWS_PACKAGES[@]}"

cache=${VELMIC_MINGW_DEPS:-$HOME/.cache/velmic/mingw}
prefix=$cache/prefix
# The recipe is this script and the toolchain file: a change to either
# builds the libraries again.
recipe=$(cat scripts/windows_deps.sh cmake/x86_64-w64-mingw32.cmake | sha256sum | cut -c1-16)
stamp=$prefix/velmic-deps.stamp
if [ -f "$stamp" ] && [ "$(head -n1 "$stamp")" = "recipe $recipe" ]; then
  echo "windows libraries: up to date in $prefix"
  exit 0
fi

start=$SECONDS
sudo=()
[ "$(id -u)" -eq 0 ] || sudo=(sudo)
jobs=${JOBS:-6}
host=x86_64-w64-mingw32
toolchain=$root/cmake/x86_64-w64-mingw32.cmake

# Debian's source index, from a list of its own: the system's lists are left
# as they are, and only this one is fetched.
codename=$(. /etc/os-release && echo "$VERSION_CODENAME")
list=/etc/apt/sources.list.d/velmic-deb-src.sources
want="Types: deb-src
URIs: http://deb.debian.org/debian
Suites: $codename
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg"
if [ "$(cat "$list" 2>/dev/null)" != "$want" ]; then
  echo "$want" | "${sudo[@]}" tee "$list" >/dev/null
fi
"${sudo[@]}" apt-get update -qq -o Dir::Etc::sourcelist="$list" -o Dir::Etc::sourceparts=- \
  -o APT::Get::List-Cleanup=0

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
# A step's output is shown only when it fails.
quiet() { "$@" >>"$work/build.log" 2>&1 || { tail -n 40 "$work/build.log" >&2; exit 1; }; }
echo "== sources: libsdl2 libpng1.6 zlib"
quiet apt-get source libsdl2 libpng1.6 zlib
versions=$(ls -d ./*/ | xargs -n1 basename | sort | tr '\n' ' ')
sdl=$(ls -d libsdl2-*/) png=$(ls -d libpng1.6-*/) zlib=$(ls -d zlib-*/)

rm -rf "$prefix"
mkdir -p "$prefix"

echo "== zlib ($zlib)"
# Its own build files know no MinGW cross build; its C files need nothing
# but a C compiler.
mkdir -p "$prefix/lib" "$prefix/include" zlib-build
for c in adler32 compress crc32 deflate gzclose gzlib gzread gzwrite infback inffast inflate inftrees trees uncompr zutil; do
  quiet $host-gcc-posix -O2 -c "$zlib/$c.c" -o "zlib-build/$c.o"
done
$host-ar rcs "$prefix/lib/libz.a" zlib-build/*.o
cp "$zlib/zlib.h" "$zlib/zconf.h" "$prefix/include/"

echo "== libpng ($png)"
(cd "$png" && quiet ./configure --host=$host --prefix="$prefix" --disable-shared --enable-static \
   CC=$host-gcc-posix CPPFLAGS="-I$prefix/include" LDFLAGS="-L$prefix/lib" &&
 quiet make -j "$jobs" && quiet make install)

echo "== SDL2 ($sdl)"
# The window needs video, events, the renderers and threads; no sound, no
# game controllers.
quiet cmake -S "$sdl" -B sdl-build -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_INSTALL_PREFIX="$prefix" -DSDL_SHARED=OFF -DSDL_STATIC=ON -DSDL_TEST=OFF \
  -DSDL_AUDIO=OFF -DSDL_JOYSTICK=OFF -DSDL_HAPTIC=OFF -DSDL_HIDAPI=OFF -DSDL_SENSOR=OFF
quiet cmake --build sdl-build -j "$jobs"
quiet cmake --install sdl-build

echo "== GoogleTest (/usr/src/googletest, $(dpkg-query -W -f='${Version}' googletest))"
quiet cmake -S /usr/src/googletest -B gtest-build -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_INSTALL_PREFIX="$prefix" -DBUILD_GMOCK=OFF
quiet cmake --build gtest-build -j "$jobs"
quiet cmake --install gtest-build

{
  echo "recipe $recipe"
  echo "sources $versions"
  echo "googletest $(dpkg-query -W -f='${Version}' googletest)"
  echo "compiler $($host-g++-posix -dumpversion)"
} >"$stamp"
echo "windows libraries: built in $((SECONDS - start)) s into $prefix"
