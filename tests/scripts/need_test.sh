#!/usr/bin/env bash
# scripts/need.sh against a fake dpkg: which packages it installs, given
# what the package database holds, on a fresh machine whose package lists
# are empty until apt-get update. The fakes on PATH stand for dpkg,
# dpkg-query, apt-get and id; nothing is installed for real.
set -euo pipefail
need=$(cd "$(dirname "$0")/../.." && pwd)/scripts/need.sh
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/bin"

# The database: one "NAME ARCH STATUS" a line in $work/db. dpkg-query -W -f
# prints FORMAT for every entry of NAME (a bare NAME matches it in any
# architecture, NAME:ARCH only in that one), as the real one does.
cat >"$work/bin/dpkg-query" <<'FAKE'
#!/usr/bin/env bash
[ "$1" = -W ] || exit 2
format=${2#-f=}
name=${3%%:*} arch=
[ "$name" = "$3" ] || arch=${3#*:}
found=1
while read -r n a status; do
  [ "$n" = "$name" ] && { [ -z "$arch" ] || [ "$a" = "$arch" ]; } || continue
  line=${format//'${Package}'/$n}
  line=${line//'${Architecture}'/$a}
  printf '%b' "${line//'${Status}'/$status}"
  found=0
done <"$FAKE_DB"
[ $found -eq 0 ] || echo "dpkg-query: no packages found matching $3" >&2
exit $found
FAKE
# The machine's architectures: amd64, arm64 added already, and those added
# since (in $FAKE_ARCHS).
cat >"$work/bin/dpkg" <<'FAKE'
#!/usr/bin/env bash
case $1 in
  --print-architecture) echo amd64 ;;
  --print-foreign-architectures) echo arm64; cat "$FAKE_ARCHS" ;;
  --add-architecture) echo "$2" >>"$FAKE_ARCHS"; echo "dpkg $*" >>"$FAKE_LOG" ;;
  *) echo "dpkg $*" >>"$FAKE_LOG" ;;
esac
FAKE
# The package lists start empty, as on a fresh machine: install finds a
# package only of an architecture that `update` has fetched the lists of.
cat >"$work/bin/apt-get" <<'FAKE'
#!/usr/bin/env bash
if [ "$1" = update ]; then
  { echo amd64; dpkg --print-foreign-architectures; } >"$FAKE_LISTS"
  exit 0
fi
[ "$1" = install ] || exit 2
for arg in "${@:2}"; do
  case $arg in -*) continue ;; esac
  arch=amd64
  [ "${arg%%:*}" = "$arg" ] || arch=${arg#*:}
  if ! grep -qx "$arch" "$FAKE_LISTS" 2>/dev/null; then
    echo "E: Unable to locate package $arg" >&2
    exit 100
  fi
done
echo "apt-get $*" >>"$FAKE_LOG"
FAKE
printf '#!/bin/sh\necho 0\n' >"$work/bin/id"
chmod +x "$work"/bin/*

INSTALL="apt-get install -y -qq --no-install-recommends"
failures=0
# name | database (entries split by ";") | packages asked for | what is run
check() {
  local name=$1 db=$2 asked=$3 expected=$4
  tr ';' '\n' <<<"$db" >"$work/db"
  : >"$work/log"
  : >"$work/archs"
  rm -f "$work/lists"
  local status=0
  # shellcheck disable=SC2086  # the packages are words
  FAKE_DB=$work/db FAKE_LOG=$work/log FAKE_ARCHS=$work/archs FAKE_LISTS=$work/lists PATH=$work/bin:$PATH \
    "$need" $asked 2>"$work/err" || status=$?
  local got
  got=$(cat "$work/log")
  [ "$status" -eq 0 ] || got="$got [exit $status: $(cat "$work/err")]"
  if [ "$got" = "$(printf '%b' "$expected")" ]; then
    echo "ok: $name"
  else
    echo "FAILED: $name: ran [$got], expected [$(printf '%b' "$expected")]"
    failures=$((failures + 1))
  fi
}

check "another architecture's package is not the native one" \
  "libgif-dev arm64 install ok installed" "libgif-dev" "$INSTALL libgif-dev"
check "the native one is installed" \
  "libgif-dev arm64 install ok installed;libgif-dev amd64 install ok installed" "libgif-dev" ""
check "architecture all stands for the native one" \
  "cmake-data all install ok installed" "cmake-data" ""
check "NAME:ARCH is that architecture's, not the native one" \
  "libgif-dev amd64 install ok installed" "libgif-dev:arm64" "$INSTALL libgif-dev:arm64"
check "NAME:ARCH of the native architecture" \
  "libgif-dev amd64 install ok installed" "libgif-dev:amd64" ""
check "a removed package that left its configuration is not installed" \
  "tmux amd64 deinstall ok config-files" "tmux" "$INSTALL tmux"
check "a package dpkg has never seen" \
  "tmux amd64 install ok installed" "tmux gifsicle" "$INSTALL gifsicle"
check "an architecture not added yet is added first" \
  "libgif-dev amd64 install ok installed" "libgif-dev:riscv64 libgif-dev" \
  "dpkg --add-architecture riscv64\n$INSTALL libgif-dev:riscv64"
[ $failures -eq 0 ]
