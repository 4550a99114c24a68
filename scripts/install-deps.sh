#!/usr/bin/env bash
# Installs the Debian packages the build, the tests and the demo need, and only the missing ones,
# so that a second run costs seconds. The Windows build takes MinGW-w64 and GoogleTest's sources;
# its tests run under Wine (wine64, console programs only: no display needed).
set -euo pipefail

packages=(
    cmake ninja-build g++ pkg-config ccache
    libgtest-dev libgmock-dev
    qt6-base-dev qt6-translations-l10n
    libmodbus-dev
    clang libclang-rt-14-dev
    libbenchmark-dev mbpoll socat valgrind
    ser2net
    xvfb xauth
    clang-format clang-tidy shellcheck
    locales libc-l10n
    librsvg2-bin desktop-file-utils appstream groff-base dpkg-dev shared-mime-info
    debhelper fakeroot lintian devscripts
    bash-completion
    g++-mingw-w64-x86-64-posix googletest wine64 zip
)

sudo=""
if [ "$(id -u)" -ne 0 ]; then
    sudo="sudo"
fi

# Without root, apt-get needs sudo; say what to do instead of sudo's "command not found".
need_root() {
    if [ -n "$sudo" ] && ! command -v sudo >/dev/null; then
        echo "Missing Debian packages: $1" >&2
        echo "Installing them needs root, and sudo is not installed. Run this script as root" >&2
        echo "(su -c '$0'), or as root install sudo (apt-get install sudo) and add yourself" >&2
        echo "to the group sudo (adduser $(id -un) sudo), then log in again." >&2
        exit 1
    fi
}

# The tests run the programs under a Russian and an English locale: their system error texts
# must arrive in the program's code page whatever the locale.
generate_locales() {
    local wanted=(ru_RU.UTF-8 en_US.UTF-8) missing_locales=()
    for l in "${wanted[@]}"; do
        if ! locale -a 2>/dev/null | grep -qix "${l/UTF-8/utf8}"; then
            missing_locales+=("$l")
        fi
    done
    if [ ${#missing_locales[@]} -eq 0 ]; then
        return
    fi
    need_root "locales ${missing_locales[*]}"
    for l in "${missing_locales[@]}"; do
        $sudo sed -i "s/^# *${l} UTF-8/${l} UTF-8/" /etc/locale.gen
    done
    $sudo locale-gen >/dev/null
}

missing=()
for p in "${packages[@]}"; do
    if ! dpkg -s "$p" 2>/dev/null | grep -q '^Status: install ok installed'; then
        missing+=("$p")
    fi
done

if [ ${#missing[@]} -eq 0 ]; then
    generate_locales
    exit 0
fi

need_root "${missing[*]}"
echo "Installing missing packages: ${missing[*]}"
$sudo apt-get update -qq
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
generate_locales
