#!/usr/bin/env bash
# Builds the packages twice, from copies of the sources in two folders of different names and
# depths, and compares them byte for byte: the same commit gives the same packages wherever it
# is built. The date inside comes from debian/changelog (SOURCE_DATE_EPOCH); ccache is left out,
# so each build compiles for itself. Takes two package builds.
set -euo pipefail
cd "$(dirname "$0")/.."

first=build/reproducible/a
second=build/reproducible/second/build-from-here
unset CMAKE_C_COMPILER_LAUNCHER CMAKE_CXX_COMPILER_LAUNCHER
for dir in "${first}" "${second}"; do
    echo "=== packages built in ${dir}"
    PACKAGE_DIR="${dir}" scripts/package.sh >/dev/null
done

different=0
for deb in "${first}"/*.deb; do
    name="$(basename "${deb}")"
    if cmp -s "${deb}" "${second}/${name}"; then
        echo "same: ${name}"
    else
        echo "DIFFERENT: ${name} (diffoscope shows where)" >&2
        different=1
    fi
done
exit "${different}"
