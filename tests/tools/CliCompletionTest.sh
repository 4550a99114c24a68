#!/usr/bin/env bash
# dravik_cli's bash completion, sourced as bash-completion sources it and asked as a shell asks
# it: the commands and each command's options agree with dravik_cli --help, and a FILE is offered
# the configuration files. Arguments: the completion file, the dravik_cli program.
set -uo pipefail

completion="$1"
program="$2"
library=/usr/share/bash-completion/bash_completion
skipped=77 # ctest's SKIP_RETURN_CODE
if [ ! -f "$library" ]; then
    echo "bash-completion is not installed (scripts/install-deps.sh installs it)"
    exit "$skipped"
fi
# shellcheck source=/dev/null
source "$library"
# shellcheck source=/dev/null
source "$completion"

failed=0

# The words offered for a command line (the last word is the one completed), sorted, on one line.
offered() {
    local COMP_LINE="$1" COMP_POINT=${#1} COMP_WORDS COMP_CWORD
    read -ra COMP_WORDS <<<"$COMP_LINE"
    [[ $COMP_LINE == *" " ]] && COMP_WORDS+=("")
    COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
    COMPREPLY=()
    _dravik_cli
    printf '%s\n' "${COMPREPLY[@]}" | sort | xargs
}

expect() {
    local line="$1" wanted="$2" got
    got="$(offered "$line")"
    if [ "$got" != "$wanted" ]; then
        echo "FAIL: '$line' offers '$got', not '$wanted'"
        failed=1
    fi
}

folder="$(mktemp -d)"
trap 'rm -rf "$folder"' EXIT
cd "$folder" || exit 1
touch farm.cfg notes.txt
mkdir backups

# The help's synopsis, its lines up to the first empty one, a command to a line: "write FILE
# [-p N] ...".
synopsis="$(LC_ALL=C "$program" --help | sed '/^$/q' |
    sed -n 's/^\(Usage:\)\? *dravik_cli \([a-z]\)/\2/p')"
commands="$(cut -d' ' -f1 <<<"$synopsis" | sort | xargs)"
[ -n "$commands" ] || { echo "FAIL: no commands in dravik_cli --help"; exit 1; }
expect "dravik_cli " "$commands"
while read -r command rest; do
    options="$(offered "dravik_cli $command -")"
    while read -r option; do
        [[ " $options " == *" $option "* ]] ||
            { echo "FAIL: dravik_cli $command does not offer $option"; failed=1; }
    done < <(grep -o -- '-[-a-z]*' <<<"$rest")
done <<<"$synopsis"

expect "dravik_cli write --" "--device --force --help --log-dir --no-backup --port --version"
expect "dravik_cli --port 3 ver" "verify"
expect "dravik_cli write " "backups farm.cfg"
expect "dravik_cli check farm.cfg " ""
expect "dravik_cli read -o " "backups farm.cfg"
expect "dravik_cli scan --log-dir " "backups"
rm farm.cfg
expect "dravik_cli verify " "backups notes.txt"

[ "$failed" -eq 0 ] && echo "completion: commands, options and files as expected"
exit "$failed"
