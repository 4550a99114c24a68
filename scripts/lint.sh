#!/usr/bin/env bash
# The house style, checked: every tracked C++ source as .clang-format lays it out, every include
# within the layer rule, every shell script free of shellcheck's warnings, and clang-tidy quiet
# with the checks of .clang-tidy over every source the dev build compiles. Exits non-zero and
# names the offenders otherwise.
set -euo pipefail
cd "$(dirname "$0")/.."

echo "=== lint: clang-format"
scripts/list-sources.sh '*.cpp' '*.h' | xargs -0 clang-format --dry-run -Werror

echo "=== lint: layers"
scripts/check-layers.sh

echo "=== lint: shellcheck"
shellcheck scripts/*.sh bench/*.sh tests/tools/*.sh tests/windows/*.sh .ci/run
shellcheck -s bash data/completion/dravik_cli

echo "=== lint: clang-tidy"
if [ ! -f build/dev/compile_commands.json ]; then
    cmake --preset dev >/dev/null
fi
# The generated sources (Qt's moc and uic, the version header) must exist before they are read.
cmake --build build/dev -j2 --target dravik_version dravik_ui_autogen >/dev/null 2>&1 || true
# FormatMisuse.cpp is built to fail: its test expects the compiler's refusal. The answers of
# sources whose preprocessed text has not changed come from a cache (scripts/tidy-cached.py).
run-clang-tidy -quiet -clang-tidy-binary "$PWD/scripts/tidy-cached.py" -p build/dev -j "${LINT_JOBS:-2}" "^$PWD/(src|tools|tests)/(?!base/FormatMisuse)" \
    2>/dev/null | sed 's/\x1b\[[0-9;]*m//g' | grep -E '(warning|error):' | sort -u \
    >build/dev/clang-tidy.txt || true
if [ -s build/dev/clang-tidy.txt ]; then
    cat build/dev/clang-tidy.txt
    exit 1
fi
