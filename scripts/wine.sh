#!/usr/bin/env bash
# Runs a Windows program under Debian's Wine, quietly, in the project's own
# Wine prefix (~/.cache/velmic/wine unless WINEPREFIX is set), which it
# makes first if there is none yet:
#   scripts/wine.sh PROGRAM.exe ARGUMENT...
# The exit code is the program's.
set -euo pipefail
export WINEPREFIX=${WINEPREFIX:-$HOME/.cache/velmic/wine}
# Wine's own messages would mix with the program's standard error.
export WINEDEBUG=${WINEDEBUG:--all}
# No offer to install .NET or a browser engine: nothing here uses them.
export WINEDLLOVERRIDES=${WINEDLLOVERRIDES:-mscoree,mshtml=}
if [ ! -e "$WINEPREFIX/system.reg" ]; then
  mkdir -p "$(dirname "$WINEPREFIX")"
  # Tests start side by side: one of them makes the prefix, the others wait.
  (
    flock 9
    if [ ! -e "$WINEPREFIX/system.reg" ]; then
      wineboot --init >/dev/null 2>&1 </dev/null
      wineserver --wait
    fi
  ) 9>"$WINEPREFIX.lock"
fi
exec wine "$@"
