#!/usr/bin/env bash
# Builds the Debian packages dravik-conf (the window), dravik-cli and dravik-sim with Debian's
# own tools (debhelper, Debian's hardened build flags), from a copy of the sources in
# build/package/, where the packages land. Install what you need with, for example,
#     sudo apt install ./build/package/dravik-cli_*.deb
# PACKAGE_DIR sets another folder (the reproducibility check builds in two).
set -euo pipefail
cd "$(dirname "$0")/.."

out="$(realpath -m "${PACKAGE_DIR:-build/package}")"
version="$(dpkg-parsechangelog -SVersion)"
src="${out}/dravik-conf-${version}"

scripts/install-deps.sh

echo "=== the sources, copied to ${src}"
rm -rf "${out}"
mkdir -p "${src}"
# Whatever was built or packaged here before stays behind: build/ and debhelper's leftovers.
tar --exclude=./build --exclude=./.git --exclude='./obj-*' --exclude=./debian/tmp \
    --exclude=./debian/.debhelper -cf - . | tar -C "${src}" -xf -

echo "=== the packages"
(cd "${src}" && dpkg-buildpackage -b -us -uc --jobs="${PACKAGE_JOBS:-auto}" >"${out}/build.log" 2>&1) || {
    tail -n 40 "${out}/build.log" >&2
    echo "The package build failed; its whole output is in ${out}/build.log." >&2
    exit 1
}
rm -rf "${src}"
for deb in "${out}"/*.deb; do
    dpkg-deb --info "${deb}" | sed -n 's/^ \(Package\|Version\|Depends\):/\1:/p'
done
echo "Built in ${out}:"
(cd "${out}" && ls ./*.deb)
echo "Install what you need, for example: sudo apt install ${out}/dravik-cli_*.deb"
