#!/usr/bin/env bash
# Prints, NUL-separated, the source files that match the given git pathspec patterns ('*.cpp',
# 'src/base/*.h'; * matches across folders): git's tracked files in a checkout, and in a tree
# unpacked from a tarball the same files found on disk, build outputs left out.
set -euo pipefail
cd "$(dirname "$0")/.."

if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
    git ls-files -z -- "$@"
    exit 0
fi
matches=()
for pattern in "$@"; do
    [ ${#matches[@]} -eq 0 ] || matches+=(-o)
    matches+=(-path "./${pattern}")
done
find . \( -path ./build -o -path './build-*' -o -path './obj-*' -o -path ./debian/tmp \) -prune \
    -o -type f \( "${matches[@]}" \) -printf '%P\0' | sort -z
