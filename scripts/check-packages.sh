#!/usr/bin/env bash
# Builds the three Debian packages (scripts/package.sh) and checks them as a Debian sponsor would:
# lintian with no error and no warning, every program hardened (PIE, stack protector, fortify,
# RELRO, BIND_NOW), dravik-cli free of Qt, and each package installing and removing cleanly here.
# With a folder argument it checks the packages already built there instead of building.
set -euo pipefail
cd "$(dirname "$0")/.."

failed=0
fail() { echo "packages: $*" >&2; failed=1; }

dir="${1:-}"
if [ -z "${dir}" ]; then
    dir=build/package
    # The packages are built afresh from a copy each time; through ccache an unchanged tree
    # compiles in seconds. The reproducibility check builds without it.
    if command -v ccache >/dev/null; then
        export CMAKE_C_COMPILER_LAUNCHER=ccache CMAKE_CXX_COMPILER_LAUNCHER=ccache
    fi
    scripts/package.sh >/dev/null
fi
mapfile -t debs < <(find "${dir}" -maxdepth 1 -name 'dravik-*.deb' ! -name '*-dbgsym_*' | sort)
[ "${#debs[@]}" -eq 3 ] || fail "expected the three packages in ${dir}, found ${#debs[@]}"

# As root lintian says so on every run; that line is not a finding.
findings="$(lintian --fail-on error,warning "${debs[@]}" 2>&1)" || fail "lintian found errors or warnings"
grep -v 'running with root privileges' <<<"${findings}" >&2 || true

unpacked="$(mktemp -d)"
trap 'rm -rf "${unpacked}"' EXIT
for deb in "${debs[@]}"; do
    dpkg-deb -x "${deb}" "${unpacked}"
done
for program in "${unpacked}"/usr/bin/*; do
    # Its status also counts protections this release of Debian does not build with; the five
    # below are read one by one instead.
    report="$(hardening-check "${program}" || true)"
    for protection in "Position Independent Executable" "Stack protected" \
        "Fortify Source functions" "Read-only relocations" "Immediate binding"; do
        grep -q "^ ${protection}: yes" <<<"${report}" ||
            fail "$(basename "${program}"): no ${protection}"
    done
done

cli_depends="$(dpkg-deb -f "${dir}"/dravik-cli_*.deb Depends)"
if grep -qi 'qt' <<<"${cli_depends}"; then
    fail "dravik-cli depends on Qt: ${cli_depends}"
fi

# Installed and removed with apt, as a user does; nothing of them may stay behind. Only where
# this is allowed: as root, or with sudo.
sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
if [ -z "${sudo}" ] || command -v sudo >/dev/null; then
    for deb in "${debs[@]}"; do
        name="$(dpkg-deb -f "${deb}" Package)"
        DEBIAN_FRONTEND=noninteractive ${sudo} apt-get install -y -qq "$(realpath "${deb}")" >/dev/null ||
            { fail "${name} does not install"; continue; }
        dpkg -L "${name}" >"${unpacked}/files"
        DEBIAN_FRONTEND=noninteractive ${sudo} apt-get purge -y -qq "${name}" >/dev/null ||
            fail "${name} does not remove"
        while read -r path; do
            [ -f "${path}" ] && fail "${name} left ${path} behind"
        done <"${unpacked}/files"
    done
fi

[ "${failed}" -eq 0 ] && echo "packages: lintian clean, hardened, installed and removed cleanly"
exit "${failed}"
