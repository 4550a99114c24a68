#!/usr/bin/env bash
# dravik_cli for Windows, run under Wine, and dravik_cli for Linux do the same commands, each
# against a simulator of its own: the .cfg files they write are equal byte for byte, the frames of
# their link logs are equal (time stamps masked), their exit statuses and standard outputs equal.
# A write the simulator cuts gives the partial-write message and a restore line that, run as it is
# printed (by cmd under Wine, by bash on Linux), puts the copy back; Ctrl+C (SIGINT, which Wine
# turns into CTRL_C_EVENT) ends a read in order with status 130.
#
# Usage: tests/windows/cli-e2e.sh [PROGRAM]
#   PROGRAM  the dravik_cli under test (default build/windows/bin/dravik_cli.exe). A .exe runs
#            under Wine in a fresh prefix of its own, on COM1, which the prefix's registry
#            (HKLM\Software\Wine\Ports) leads to its simulator. A Linux program runs the same
#            steps with -d instead: given
#            build/dev/bin/dravik_cli, the script checks itself with Linux in both roles.
# DRAVIK_BUILD (default build/dev) holds the Linux dravik_cli and dravik_sim.
set -euo pipefail
here=$(cd "$(dirname "$0")/../.." && pwd)
program=$(realpath "${1:-$here/build/windows/bin/dravik_cli.exe}")
build=$(realpath "${DRAVIK_BUILD:-$here/build/dev}")
linux_cli=$build/bin/dravik_cli
sim=$build/bin/dravik_sim
work=$(mktemp -d /tmp/dravik-e2e.XXXXXX)
sides=(tested linux)
failures=0
readonly ready_seconds=20

fail() {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}

is_wine() {
    [ "$1" = tested ] && [[ "$program" == *.exe ]]
}

# Runs Windows programs in the work folder's own prefix, never ~/.wine nor the tests' prefix.
wine_run() {
    DRAVIK_WINE_PREFIX=$work/wine LC_ALL=${LC_ALL:-C.UTF-8} "$here/scripts/wine-run.sh" "$@"
}

cleanup() {
    for side in "${sides[@]}"; do stop_sim "$side"; done
    if [ -d "$work/wine" ]; then
        WINEPREFIX=$work/wine /usr/lib/wine/wineserver -k >/dev/null 2>&1 || true
    fi
    if [ "$failures" -eq 0 ]; then rm -rf "$work"; else echo "Kept for a look: $work" >&2; fi
}
trap cleanup EXIT

# A simulator behind SIDE/link, with the faults given, from the registers it starts with (the
# same on both sides); returns once it is ready.
start_sim() {
    local side=$1
    shift
    rm -f "$work/$side/sim.state"
    "$sim" --link "$work/$side/link" --state "$work/$side/sim.state" "$@" >"$work/$side/sim.out" 2>&1 &
    echo $! >"$work/$side/sim.pid"
    for _ in $(seq $((ready_seconds * 10))); do
        if grep -qs "$work/$side/link" "$work/$side/sim.out"; then return; fi
        sleep 0.1
    done
    echo "dravik_sim did not start: $(cat "$work/$side/sim.out")" >&2
    exit 1
}

stop_sim() {
    local pid_file=$work/$1/sim.pid
    if [ -f "$pid_file" ]; then
        kill "$(cat "$pid_file")" 2>/dev/null || true
        wait "$(cat "$pid_file")" 2>/dev/null || true
        rm -f "$pid_file"
    fi
}

# The words that put a side's program on its simulator: COM1 itself under Wine, COM1's number
# with the simulator's terminal as the device on Linux.
line_words() {
    if is_wine "$1"; then echo "-p 1"; else echo "-p 1 -d $work/$1/link"; fi
}

# cli SIDE STEP ARGS...: the side's program in the side's folder, standard input from STEP.in
# when it exists; its status, standard output and standard error go to STEP.status, .out, .err.
cli() {
    local side=$1 step=$2
    shift 2
    local input=/dev/null
    [ -f "$work/$side/$step.in" ] && input=$work/$side/$step.in
    local status=0
    (
        cd "$work/$side"
        if is_wine "$side"; then
            wine_run "$program" "$@"
        else
            XDG_STATE_HOME=$work/$side/state XDG_CONFIG_HOME=$work/$side/config "$linux_cli" "$@"
        fi
    ) <"$input" >"$work/$side/$step.out" 2>"$work/$side/$step.err" || status=$?
    echo "$status" >"$work/$side/$step.status"
    echo "$step $status" >>"$work/$side/statuses"
}

# same WHAT FILE: the file is equal on both sides.
same() {
    cmp -s "$work/tested/$2" "$work/linux/$2" || fail "$1 differs: diff $work/tested/$2 $work/linux/$2"
}

# The frame lines of a link log, time stamps masked.
frames() {
    sed -n 's/^\[[^]]*\]\(  [<>] .*\)/[time]\1/p' "$1"
}

# interrupt SIDE NAME AFTER ARGS...: Ctrl+C (SIGINT; Wine makes it CTRL_C_EVENT) AFTER seconds
# after the port opened ends the command in order: status 130, the port closed and the log block
# complete, nothing left at the output path.
interrupt() {
    local side=$1 name=$2 after=$3
    shift 3
    local log=$work/$side/$name/port1.log
    mkdir -p "$work/$side/$name"
    (
        cd "$work/$side"
        # shellcheck disable=SC2046
        if is_wine "$side"; then
            exec env DRAVIK_WINE_PREFIX="$work/wine" LC_ALL="${LC_ALL:-C.UTF-8}" \
                "$here/scripts/wine-run.sh" "$program" "$@" $(line_words "$side") --log-dir "$name"
        else
            exec env XDG_STATE_HOME="$work/$side/state" "$linux_cli" "$@" $(line_words "$side") \
                --log-dir "$name"
        fi
    ) >"$work/$side/$name.out" 2>"$work/$side/$name.err" &
    local pid=$!
    for _ in $(seq $((ready_seconds * 10))); do
        if [ -f "$log" ] && iconv -f cp1251 -t utf-8 "$log" | grep -q "COM1 подключен"; then break; fi
        sleep 0.1
    done
    sleep "$after"
    kill -INT "$pid" 2>/dev/null || fail "$side: $name ended before Ctrl+C"
    local status=0
    wait "$pid" || status=$?
    echo "$name $status" >>"$work/$side/statuses"
    [ "$status" -eq 130 ] || fail "$side: Ctrl+C ended $name with $status, not 130"
    tail -n 1 "$log" | grep -q '\*\*\*' || fail "$side: the log block of $name is not closed"
}

# The restore line as it is printed, run by the side's shell: cmd under Wine, bash on Linux.
run_restore_line() {
    local side=$1 line=$2
    local command=${line#Вернуть прежнюю конфигурацию: dravik_cli }
    local status=0
    if is_wine "$side"; then
        printf '@"%s" %s\r\n' "Z:${program//\//\\}" "$command" >"$work/$side/restore.bat"
        (cd "$work/$side" && wine_run cmd /c restore.bat) >"$work/$side/restore.out" 2>&1 ||
            status=$?
    else
        (cd "$work/$side" && XDG_STATE_HOME=$work/$side/state bash -c "'$linux_cli' $command") \
            >"$work/$side/restore.out" 2>&1 || status=$?
    fi
    echo "restore $status" >>"$work/$side/statuses"
}

# Every step on one side.
run_side() {
    local side=$1
    local line
    read -ra line <<<"$(line_words "$side")"
    mkdir -p "$work/$side/state" "$work/$side/config"
    start_sim "$side"
    cli "$side" read read "${line[@]}" --log-dir . -o read.cfg
    cli "$side" read-stdout read "${line[@]}" --log-dir . -o -
    cli "$side" read-cyrillic read "${line[@]}" --log-dir . -o "чтение.cfg"
    sed 's/hmin="10"/hmin="20"/' "$work/$side/read.cfg" >"$work/$side/changed.cfg"
    cli "$side" check check changed.cfg
    cli "$side" write write changed.cfg "${line[@]}" --log-dir .
    cli "$side" verify-same verify changed.cfg "${line[@]}" --log-dir .
    cli "$side" verify-other verify read.cfg "${line[@]}" --log-dir .
    cp "$work/$side/read.cfg" "$work/$side/write-stdin.in"
    cli "$side" write-stdin write - "${line[@]}" --log-dir .
    cli "$side" history history --json
    cli "$side" ports ports
    LC_ALL=ru_RU.UTF-8 LANG=ru_RU.UTF-8 cli "$side" help-russian --help
    stop_sim "$side"

    start_sim "$side" --fault silent
    interrupt "$side" interrupted-read 0.3 read -o interrupted.cfg
    stop_sim "$side"
    [ ! -e "$work/$side/interrupted.cfg" ] || fail "$side: an interrupted read left a file"
    # Answers a byte every 150 ms: the first takes 1.2 s, the whole write about 5 s.
    start_sim "$side" --fault trickle=150
    interrupt "$side" interrupted-write 1.5 write changed.cfg
    stop_sim "$side"

    # Cut after the copy's read (three requests) and the first of three blocks; its log kept
    # apart, as the systems may see the lost line after different waits.
    mkdir -p "$work/$side/cut"
    printf '%s\r\n' '<?xml version="1.0"?>' '<configure><tanks><item index="0" active="-1"'\
' hmin="10" hmax="50" hhigh="90"/></tanks><script><item> 04 01 02</item>'\
'<item> 03 01 02 03 04</item></script></configure>' >"$work/$side/three-blocks.cfg"
    start_sim "$side" --fault hangup=4
    cli "$side" write-cut write three-blocks.cfg "${line[@]}" --log-dir cut
    grep -q "^Контроллер может теперь хранить часть новой конфигурации" "$work/$side/write-cut.err" ||
        fail "$side: the cut write does not say what the controller may hold"
    local restore
    restore=$(grep "^Вернуть прежнюю конфигурацию: dravik_cli write " "$work/$side/write-cut.err" || true)
    if [ -z "$restore" ]; then
        fail "$side: the cut write gives no restore line"
    else
        run_restore_line "$side" "$restore"
    fi
    cli "$side" verify-restored verify read.cfg "${line[@]}" --log-dir .
    stop_sim "$side"
}

if [[ "$program" == *.exe ]]; then
    echo "=== a Wine prefix of the test's own"
    wine_run cmd /c exit >/dev/null 2>&1
    mkdir -p "$work/tested"
    # COM1 leads to the link the simulator keeps at its pseudo-terminal. Wine's mount manager makes
    # dosdevices/comN anew from the machine's serial devices whenever the Wine server starts, so
    # the port is named in the registry, which it honours, and the server started again.
    wine_run reg add 'HKLM\Software\Wine\Ports' /v COM1 /t REG_SZ /d "$work/tested/link" /f \
        >/dev/null 2>&1
    WINEPREFIX=$work/wine /usr/lib/wine/wineserver -k >/dev/null 2>&1 || true
    WINEPREFIX=$work/wine /usr/lib/wine/wineserver -w >/dev/null 2>&1 || true
fi
for side in "${sides[@]}"; do
    echo "=== $side: $([ "$side" = tested ] && echo "$program" || echo "$linux_cli")"
    mkdir -p "$work/$side"
    run_side "$side"
done

echo "=== the two compared"
same "exit statuses" statuses
for file in read.cfg read-stdout.out чтение.cfg check.out write.out verify-same.out \
    verify-other.out help-russian.out interrupted-read.err; do
    same "$file" "$file"
done
cmp -s "$work/tested/read.cfg" "$work/tested/read-stdout.out" || fail "read -o - differs from read -o FILE"
for side in "${sides[@]}"; do
    frames "$work/$side/port1.log" >"$work/$side/frames"
    # The kept copies, oldest first: why each was kept and the port it came from.
    grep -o '"port": [0-9]*, "device": [^,]*, "reason": "[a-z-]*"' "$work/$side/history.out" |
        sed 's/"device": [^,]*, //' >"$work/$side/kept"
done
[ -s "$work/linux/frames" ] || fail "no frames in the link log"
same "link log frames" frames
for side in "${sides[@]}"; do frames "$work/$side/cut/port1.log" >"$work/$side/cut-frames"; done
same "link log frames of the cut write" cut-frames
same "kept copies" kept
for side in "${sides[@]}"; do
    grep "^Контроллер может теперь" "$work/$side/write-cut.err" >"$work/$side/cut-message" || true
done
same "partial-write message" cut-message
grep -q "verify-restored 0" "$work/linux/statuses" || fail "the restore line did not put the copy back"

if [ "$failures" -ne 0 ]; then
    echo "$failures check(s) failed" >&2
    exit 1
fi
echo "dravik_cli ($program) and Linux dravik_cli agree"
