#!/usr/bin/env bash
# Reads the simulated controller through a COM port under Wine: dravik_sim (the Linux build) makes a
# pseudo-terminal, Wine's port COM9 is pointed at it, and the Windows dravik_cli reads the
# configuration over it. Wine's mount manager makes dosdevices/comN anew at every start from the
# serial devices it finds, so the port is named in the registry (HKLM\Software\Wine\Ports), which
# it honours, and the Wine server is restarted for it to take effect. Usage:
#   scripts/wine-serial-check.sh [PROGRAM.exe ARGUMENT...]
# with a program of one's own in place of "dravik_cli.exe read -p 9 -d COM9"; it runs with the
# folder of its output as the current directory.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
sim=$here/build/dev/bin/dravik_sim
cli=$here/build/windows/bin/dravik_cli.exe
port=COM9
export WINEPREFIX=${DRAVIK_WINE_PREFIX:-$here/build/windows/wine}
wineserver=/usr/lib/wine/wineserver

# Ends the Wine server and starts it again, so that it reads the ports anew; started here, its
# report of the objects it held when it ends goes nowhere rather than to the caller's terminal.
restart_wine() {
    "$wineserver" -k >/dev/null 2>&1 || true
    "$wineserver" -w >/dev/null 2>&1 || true
    "$wineserver" -p5 >/dev/null 2>&1 || true
}

work=$(mktemp -d)
sim_pid=
trap '[ -z "$sim_pid" ] || kill "$sim_pid" 2>/dev/null
"$here/scripts/wine-run.sh" reg delete "HKLM\Software\Wine\Ports" /v "$port" /f >/dev/null 2>&1
restart_wine; rm -rf "$work"' EXIT

"$sim" --link "$work/line" >"$work/sim.out" 2>&1 &
sim_pid=$!
for _ in $(seq 50); do
    [ -L "$work/line" ] && break
    sleep 0.1
done
terminal=$(readlink -f "$work/line")
echo "dravik_sim on $terminal, $port under Wine"

restart_wine
"$here/scripts/wine-run.sh" reg add 'HKLM\Software\Wine\Ports' /v "$port" /t REG_SZ /d "$terminal" /f >/dev/null
restart_wine

if [ $# -eq 0 ]; then
    set -- "$cli" read -p 9 -d "$port" --log-dir "$work" -o "$work/read.cfg"
fi
cd "$work"
status=0
timeout 120 "$here/scripts/wine-run.sh" "$@" || status=$?
if [ -f "$work/read.cfg" ]; then
    echo "read $(wc -c <"$work/read.cfg") bytes of configuration"
fi
for log in "$work"/port*.log; do
    [ -f "$log" ] && tail -n 5 "$log" | iconv -f CP1251 -t UTF-8
done
exit "$status"
