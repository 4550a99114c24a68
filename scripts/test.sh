#!/usr/bin/env bash
# Checks the house style, then builds and runs the whole suite twice: a normal build and one under
# AddressSanitizer and UndefinedBehaviorSanitizer; then the Windows build under Wine. Exits
# non-zero on the first failure.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh
scripts/lint.sh

for preset in dev dev-asan; do
    echo "=== ${preset}: configure, build, test"
    cmake --workflow --preset "${preset}"
done

echo "=== windows: dravik_cli built with MinGW-w64 and tested under Wine"
scripts/test-windows.sh

echo "=== the installed menu entry, metadata and manual pages"
scripts/lint-desktop.sh build/dev

echo "=== the Debian packages: lintian, hardening, install and purge"
scripts/check-packages.sh

echo "=== fuzz: every input parser for a bounded time"
scripts/fuzz.sh
