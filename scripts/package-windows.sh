#!/usr/bin/env bash
# Builds dravik_cli for 64-bit Windows in release (the windows-release preset: optimised,
# stripped, its C++ runtime inside) and packs build/package/dravik_cli-<version>-windows-x64.zip:
# dravik_cli.exe, LICENSE.txt and readme.txt, a Russian readme. The texts are made for Notepad:
# UTF-8 with a byte order mark, lines ending in CR LF. The version is project()'s.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh
cmake --preset windows-release
cmake --build --preset windows-release

version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' build/windows-release/CMakeCache.txt)
name="dravik_cli-${version}-windows-x64"
stage="build/windows-release/${name}"
zip="$(realpath -m build/package)/${name}.zip"

# A text as Notepad shows it whatever the system's code page.
notepad_text() {
    printf '\xEF\xBB\xBF'
    sed 's/\r*$/\r/' "$1"
}

rm -rf "${stage}" "${zip}"
mkdir -p "${stage}" "$(dirname "${zip}")"
cp build/windows-release/bin/dravik_cli.exe "${stage}/"
notepad_text LICENSE >"${stage}/LICENSE.txt"
notepad_text data/windows/readme-ru.txt >"${stage}/readme.txt"
# The same sources give the same zip: the files dated by the last commit, no extra attributes.
touch -d "@$(git log -1 --format=%ct 2>/dev/null || date +%s)" "${stage}" "${stage}"/*
(cd build/windows-release && zip -X -q -r "${zip}" "${name}")
echo "Built ${zip}:"
unzip -l "${zip}"
