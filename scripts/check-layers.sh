#!/usr/bin/env bash
# The layer rule for includes: a file of src/<layer> or tests/<layer> includes only headers of
# its own layer and the layers below it (tests also tests/support), and only ui and app include
# Qt. The libraries' link lines keep sources within the rule; this keeps headers too, since
# src/ is one include root for every layer. A layer's sources for one system
# (src/platform/<system>/<layer>) belong to that layer and may also include what their system's
# folder holds for it and the layers below.
set -euo pipefail
cd "$(dirname "$0")/.."

declare -A allowed=(
    [base]="base"
    [link]="base link"
    [config]="base config"
    [protocol]="base link config protocol"
    [ui]="base link config protocol ui"
    [app]="base link config protocol ui app"
)
qt_layers=" ui app "
status=0
for layer in "${!allowed[@]}"; do
    for root in src tests; do
        [ -d "$root/$layer" ] || continue
        while IFS=: read -r file line text; do
            included=$(sed -E 's/^#include [<"]([^">]*)[">].*/\1/' <<<"$text")
            case "$included" in
            Q* | *"/Q"*)
                if [[ "$qt_layers" != *" $layer "* ]]; then
                    echo "$file:$line: Qt in $layer: $included"
                    status=1
                fi
                continue
                ;;
            */*) ;;
            *) continue ;; # the system's headers and a folder's own
            esac
            top=${included%%/*}
            [ "$root" = tests ] && [ "$top" = support ] && continue
            if [ "$top" = platform ]; then
                top=$(cut -d/ -f3 <<<"$included")
                [ -d "src/$top" ] || top=platform
            fi
            [ -d "src/$top" ] || continue
            if [[ " ${allowed[$layer]} " != *" $top "* ]]; then
                echo "$file:$line: $layer includes $included"
                status=1
            fi
        done < <(scripts/list-sources.sh "$root/$layer/*.cpp" "$root/$layer/*.h" \
            "$root/platform/*/$layer/*.cpp" "$root/platform/*/$layer/*.h" | xargs -0 -r grep -nH '^#include')
    done
done
# Only the platform folder knows the operating system: the core's layers and dravik_cli include
# none of the system's headers (the simulator and the Linux tests are Linux programs). One
# portable header is allowed, in one file: <getopt.h> in dravik_cli's option parsing, since glibc
# and MinGW-w64 both have getopt_long and tests/tools/OptionsTest.cpp (run on Linux and under
# Wine) holds them to parsing alike.
system_headers='^#include <(unistd|fcntl|termios|poll|netdb|pwd|grp|iconv|langinfo|dirent|pthread|syslog|windows|winsock2|ws2tcpip|setupapi|shlobj|io|getopt)\.h>|^#include <(sys|linux|netinet|arpa)/'
allowed_portable='^tools/cli/Options\.cpp:[0-9]+:#include <getopt\.h>'
while IFS= read -r hit; do
    echo "$hit: a system header outside src/platform"
    status=1
done < <(scripts/list-sources.sh 'src/base/*' 'src/link/*' 'src/config/*' 'src/protocol/*' 'tools/cli/*' |
    xargs -0 -r grep -nHE "$system_headers" | grep -vE "$allowed_portable" | cut -d: -f1-2)
# Nor do they ask which system they are built for: that is the platform folder's choice.
while IFS= read -r hit; do
    echo "$hit: a test of the system outside src/platform"
    status=1
done < <(scripts/list-sources.sh 'src/base/*' 'src/link/*' 'src/config/*' 'src/protocol/*' 'tools/cli/*' |
    xargs -0 -r grep -nHE '^#\s*(if|elif).*(_WIN32|__linux__|__unix__|__MINGW|_MSC_VER|__APPLE__)' |
    cut -d: -f1-2)
exit "$status"
