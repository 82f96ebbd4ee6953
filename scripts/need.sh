#!/usr/bin/env bash
# Installs the Debian packages named as arguments that are not installed yet.
# Usage: scripts/need.sh PACKAGE...
# NAME:ARCH is the package of that architecture; a bare NAME is the native
# one (or the one of architecture all), whatever other architectures have.
set -euo pipefail
native=$(dpkg --print-architecture)

# dpkg-query matches a bare name in any architecture: the architecture is
# checked here.
installed() {
  local name=${1%%:*} arch=$native
  [ "$name" = "$1" ] || arch=${1#*:}
  dpkg-query -W -f='${Architecture} ${Status}\n' "$name" 2>/dev/null |
    grep -qxE "($arch|all) install ok installed"
}

missing=()
for pkg in "$@"; do
  installed "$pkg" || missing+=("$pkg")
done
[ ${#missing[@]} -eq 0 ] && exit 0
echo "installing: ${missing[*]}" >&2
sudo=()
[ "$(id -u)" -eq 0 ] || sudo=(sudo)
export DEBIAN_FRONTEND=noninteractive
# Packages of another architecture (name:arm64) need it added first.
for pkg in "${missing[@]}"; do
  arch=${pkg#*:}
  [ "$arch" != "$pkg" ] || continue
  [ "$arch" != "$native" ] || continue
  dpkg --print-foreign-architectures | grep -qx "$arch" || "${sudo[@]}" dpkg --add-architecture "$arch"
done
"${sudo[@]}" apt-get update -qq
"${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
