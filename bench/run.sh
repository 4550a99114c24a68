#!/usr/bin/env bash
# Builds the bench preset (the release build with the benchmarks), runs every benchmark and
# prints one table, which it also writes with a description of the machine to
# docs/benchmarks.md. Takes a few minutes; BENCH_RUNS (default 5) sets how often each figure is
# measured.
set -euo pipefail
cd "$(dirname "$0")/.."

runs="${BENCH_RUNS:-5}"
jobs="${BENCH_JOBS:-$(nproc)}"
bin=build/bench/bin
out=docs/benchmarks.md

scripts/install-deps.sh

echo "=== bench: configure and build" >&2
cmake --preset bench >/dev/null
cmake --build --preset bench --parallel "${jobs}" >&2

compiler="$(sed -n 's/^CMAKE_CXX_COMPILER:[A-Z]*=//p' build/bench/CMakeCache.txt)"
load_before="$(cut -d' ' -f1-3 /proc/loadavg)"

table="$(mktemp)"
trap 'rm -f "${table}"' EXIT
{
    echo "| # | Figure | Median | Spread (min … max) | Floor or reference | Ratio | Goal |"
    echo "|---|---|---|---|---|---|---|"
} >"${table}"
row() { tee -a "${table}"; }

echo "=== the line: transfers against the paced simulator and mbpoll" >&2
"${bin}/bench_line" "${runs}" | row
echo "=== allocations of one exchange" >&2
"${bin}/bench_allocations" | row
if [ -x "${bin}/bench_window" ]; then
    echo "=== the window's start" >&2
    "${bin}/bench_window" "${runs}" | row
    echo "=== the window's event loop during controller commands" >&2
    "${bin}/bench_window_stall" "${runs}" | row
    echo "=== the window's check of the view as the user types" >&2
    "${bin}/bench_window_review" "${runs}" | row
else
    echo "| 6 | window: start to first frame, memory at rest | not measured | — | — | — |" \
        "the window is not built (DRAVIK_BUILD_GUI is OFF) |" | row
fi
echo "=== the codec and the .cfg reader and writer (Google Benchmark)" >&2
"${bin}/bench_codec" --benchmark_repetitions="${runs}" | row
echo "=== the search for the controller over many lines" >&2
"${bin}/bench_scan" "${runs}" | row
echo "=== saves of the settings file as it grows" >&2
"${bin}/bench_settings" "${runs}" | row
echo "=== transfers through a device server at round trips of 0 to 300 ms, and a socat pty" >&2
"${bin}/bench_network" "${runs}" | row
echo "=== the instructions of dravik_cli check beside a hello world (callgrind)" >&2
"${bin}/bench_start" "${runs}" | row

mkdir -p docs
{
    cat <<EOF
# Benchmarks

Written by \`bench/run.sh\` (release build, ${runs} runs of every figure) on $(date -u '+%Y-%m-%d %H:%M UTC'),
commit $(git rev-parse --short HEAD).

## Machine

- CPU: $(sed -n 's/^model name[[:space:]]*: //p' /proc/cpuinfo | head -1), $(nproc) cores
- Kernel: $(uname -sr)
- Compiler: $("${compiler}" --version | head -1)
- Load average before the run: ${load_before} (other work on the machine shows in the spreads)

## Results

EOF
    cat "${table}"
    cat <<'EOF'

## How to read it

- Every figure is the median of its runs, with the smallest and the largest run as its spread.
  Figures that depend on the machine are set beside a floor, or beside mbpoll or an empty Qt
  window measured in the same run.
- The line is `dravik_sim --pace --turnaround 5` on a pseudo-terminal: it waits the request's
  wire time, then 5 ms, then sends the answer byte by byte at 10 bits a byte at 19200 baud.
- A floor is the wire's alone: every byte of the requests and answers at 10 bits a byte at
  19200 baud and the controller's turnaround before each answer. A read's floor is its three
  exchanges; a write's is that read twice (the read before and the read-back) and, for each
  block it sends, the request, its 8-byte answer and a turnaround. The benchmark writes two
  configurations over each other in turn, so every run sends the mask, the thresholds and the
  script. The simulator hands each byte over at the start of its slot on the wire, so a transfer
  can end up to one byte time (0.52 ms) per exchange below its floor.
- The program's own waits are never in a floor: they follow a transfer as their own row ("… of
  which the program's own waits"), with their share of its time. They are deliberate: after a
  write's answer the master sends nothing until the line has been quiet for 500 ms (a controller
  may be storing to non-volatile memory meanwhile, see docs/design.md), a silent line is given
  up after five reply timeouts with pauses between, a babbling one after five attempt bounds.
  So the write is some 4.5 times its wire, three quarters of it the quiet pauses.
- The 2 % goal is the master's own: what is left of a transfer's time beside the wire and its
  own waits ("… the master's own time"), against them; for a read, the time against the wire.
  `dravik_cli read -o FILE` adds a process start and a safe save of the file, which flushes it
  and its folder to disk; the rows below it show both apart.
- The silent controller, the babbling line and the worst mixed line are pseudo-terminals that
  nobody paces: their requests' wire time (the only wire they have, as no answer comes) is given
  as the floor but not spent, and all of their time is the program's waits.
- A reply timeout is read in steps of at most 20 ms, and each step waits no longer than the
  silence has left: the late wake-ups of a loaded machine (the "late wake-ups" rows, summed over
  every quiet step) do not add up behind the timeout.
- The worst mixed line (`bench/MixedLine.*`) is a scripted controller on a pseudo-terminal: the
  first four attempts of every exchange get the slave's address every 100 ms, so only their
  bound ends them; the fifth gets its echo a byte at a time and the answer 100 ms before its
  bound; after a good write answer a 0x00 every 100 ms fills the quiet pause to its bound. The
  statement is computed from `AttemptBound` and `QuietPauseBound` as docs/design.md gives it:
  the requests' wire time and the program's own waits. Its refused answers are followed by the
  100 ms pause; a controller that answered busy instead would have each exchange's pauses grow
  to the busy back-off's 3.0 s, 2.6 s more per exchange (32.4 s for a read, 112.4 s for the
  write), which docs/design.md states and these rows do not measure. A measurement sits 1–2 %
  under it: the answers come 100 ms before their bounds, and a pseudo-terminal spends no wire
  time on the requests.
- mbpoll reads the same three blocks, one process per block, as a user would run it by hand.
  Beside the restore it writes the blocks a write sends, with the same values, then reads the
  three back, one process each. mbpoll sends a single register by function 6, which the
  controller does not have, so its write of the mask is refused and the mask is not restored;
  the thresholds and the script land (the benchmark checks the simulator's registers). mbpoll
  wins the restore: it has no quiet pause and reads nothing before, where `dravik_cli write`
  reads the controller first (to write only what differs and keep a copy of what it held) and
  waits 500 ms of silence after each of its three answers; the row below it takes those waits
  away.
- Allocations are counted by replacing `operator new` around single exchanges against an instant
  peer on a pseudo-terminal. The log texts of an exchange are the hex texts of its transfers: the
  request as one text, the four bytes that fix an answer's length one by one, and the rest of the
  answer; the ones that fit in a string's own buffer need no allocation. The channel keeps the
  room of the wire bytes it logs from one transfer to the next, so the first exchange of each
  size, which grows it, is left out of the count.
- The window's start is the real `dravik_conf`, started from outside as a shell starts it, on
  Qt's offscreen platform: the time runs from the fork of its process until the program's
  first-frame hook (`DRAVIK_CONF_FIRST_FRAME_FD`) tells that its first paint has been handled;
  the memory is its resident set 500 ms later. The empty Qt main window is a program of its own
  (`bench_empty_window`) that makes its application as `dravik_conf`'s main does and tells its
  first frame with the same code; with `--text` it shows one line of text. The three are started
  in turn, after one untimed start of each. The goal is the window's first frame within twice the
  empty window's, and it is not met: the empty window draws no text, so it never pays for the
  desktop's fonts (fontconfig reads its configuration before the first text is measured, some
  24 M instructions) nor shapes and draws a line. The window with one line pays both, and that
  alone puts it near 1.7 times the empty one, which leaves the real window's toolbar, table,
  tree and status bar a few milliseconds. The window's row beside the window with text shows
  what is its own. Nothing is decoded that the first frame does not draw: the program's icon
  and the toolbar's fallback icons read one image file for each size drawn. The traffic window
  is built when first opened, so neither its widgets nor its lines are part of the start or of
  the memory at rest.
- The window's stall is the largest gap between two ticks of a 1 ms timer on its user-interface
  thread while a write to the paced simulator, or a read from a silent one, runs on the command's
  own thread. A blocking command would stall the loop for the command's whole length, shown
  beside it.
- The window's check of the view is one `ReviewView` on its user-interface thread: the view
  copied, the write's own check, the marks and the size line, as after every pause in typing.
  The texts of 100 000 lines, put straight into the editor past the bound that a load or a
  paste keeps, show how it grows; only the first 500 refused lines are marked.
- A paste is a real Ctrl+V into the script editor with the text on the clipboard, sent from the
  event loop; its stall is the largest gap between ticks of a 1 ms timer from the key press until
  the line under the editor has changed (the review after the 150 ms pause has shown the
  script's size, or the paste was refused), and 20 ms beyond. The editor's bounds (5000 lines,
  1024 bytes a line, 128 KiB) hold for a paste as for a load: a paste of 5000 lines is taken, and
  most of its stall is Qt's text document taking the lines; one of 100 000 lines is refused
  after a count of its lines.
- The codec and `.cfg` rows come from Google Benchmark. The generated scripts fill the script area
  with three-byte commands and go on with comment lines; the `.cfg` files carry the worked
  example's tanks and the script. "Per script line beyond the first case" is the growth of the
  cost from the function's first case to this one, divided by the lines added. At 100 000 lines
  (3.3 MB) the writer's cost per line rises: each element's text is built apart and copied into
  its parent's, and at that size every copy lands in fresh memory (page faults lead a profile).
  The growth stays linear beyond it: 300 000 lines cost about three times 100 000.
- The search for the controller (row 8) runs `ScanForController` in process over twenty
  pseudo-terminals whose peers never answer and one `dravik_sim`, each probe waiting out its
  500 ms reply timeout on its own thread; the reference is one probe of one of those silent lines,
  measured in the same run. One after another the same search would take 21 probes, over 10 s.
- The settings rows (row 9) add the port to a `[conn]` section of 16 000 and of 4 000 lines that
  has no port key yet: the save looks for the section's last line that is not blank. Linear work
  costs four times as much for four times the lines; in memory the larger text no longer fits
  the caches, which adds a little. The whole save adds the lock, the read and the safe save,
  whose flush to disk costs about the same at either size. Before, the search for the section's
  end at each of its lines made 16 000 lines take over a minute.
- The network rows (row 10) reach the paced simulator through ser2net in raw TCP mode (a device
  server; TCP_NODELAY and no character delay, so it passes on each byte as the serial line
  brings it), with a delaying proxy in between that holds every chunk for half the round trip
  each way (this machine's kernel has no netem). The floor is the serial wire plus one round
  trip for each exchange: three for a read, nine for a write (its read before, three blocks, its
  read-back). A write's own waits are its three quiet pauses, each grown by the reply allowance:
  the proxy accepts at once, so the round trip measured at connect is nearly nothing and the
  allowance is the request's wire time on the far line. The goal is 5 % over the wire and the
  waits. Each run makes its own connection, after an untimed pause in which ser2net closes the
  serial port of the one before; connecting alone costs well under a millisecond. The socat
  row reads the same configuration through `socat pty,link=… tcp:…,nodelay` in front of the
  same proxy, as a serial device, the way such lines were reached before. With ser2net's
  default character delay (it waits for a pause of two characters before it sends) a read at
  0 ms took about 10 ms more, through socat as through the line.
- The start row (row 11) counts the instructions of `dravik_cli check FILE` on the worked
  example under callgrind (`--toggle-collect=main` for its own work), beside a C++ hello world
  (`bench/Hello.cpp`, iostream) built by the same compiler with the same flags. A count does not
  depend on the machine's load: the runs give the same figure. What is paid outside `main` is
  mostly the dynamic linker binding the C++ library, as for the hello world.
EOF
} >"${out}"
echo "=== written to ${out}" >&2
