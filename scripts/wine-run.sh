#!/usr/bin/env bash
# Runs a Windows program under Wine in the build's own prefix, never the user's ~/.wine: the test
# stage makes it on first use. CMake runs every test program and its test listing through this.
# DRAVIK_WINE_PREFIX names another prefix.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
export WINEPREFIX=${DRAVIK_WINE_PREFIX:-$here/build/windows/wine}
export WINEDEBUG=${WINEDEBUG:--all}
# No Mono or Gecko: a console program needs neither, and their installers would ask.
export WINEDLLOVERRIDES=${WINEDLLOVERRIDES:-mscoree,mshtml=}
wine=/usr/lib/wine/wine64
if [ ! -f "$WINEPREFIX/system.reg" ]; then
    mkdir -p "$WINEPREFIX"
    "$wine" wineboot --init >/dev/null 2>&1
    /usr/lib/wine/wineserver -w
fi
exec "$wine" "$@"
