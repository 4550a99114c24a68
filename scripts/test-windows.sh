#!/usr/bin/env bash
# The Windows stage: dravik_cli and the core built for 64-bit Windows with MinGW-w64, their tests
# run under Wine in the build's own prefix (build/windows/wine, never ~/.wine), then dravik_cli.exe
# and Linux dravik_cli doing the same commands against the simulator (tests/windows/cli-e2e.sh).
# Wine runs console programs without a display; DISPLAY is dropped so that none is ever asked for.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh
unset DISPLAY WAYLAND_DISPLAY

echo "=== windows: configure, build, test under Wine"
cmake --workflow --preset windows

echo "=== windows: dravik_cli.exe beside Linux dravik_cli, against the simulator"
if [ ! -f build/dev/CMakeCache.txt ]; then
    cmake --preset dev
fi
cmake --build build/dev --target dravik_cli dravik_sim
tests/windows/cli-e2e.sh build/windows/bin/dravik_cli.exe
