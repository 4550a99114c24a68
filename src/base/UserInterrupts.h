#pragma once

#include "base/Cancellation.h"

namespace dravik {

// The user's ways of stopping a command-line program: on Linux SIGINT, SIGTERM and SIGHUP; on
// Windows Ctrl+C, Ctrl+Break and closing the console. Each cancels the running command, which
// then ends in order (the port closed and released, the link log block complete, the partial
// write said) instead of being cut off.

// From now on such a request cancels the command through cancellation, which lives as long as
// the process.
void InstallUserInterrupts(TCancellation& cancellation);

// The exit status of a command an interrupt ended, the same on both systems: 128 plus the
// signal's number as a shell reports it (130 for SIGINT, Ctrl+C and Ctrl+Break; 129 for SIGHUP
// and a closed console; 143 for SIGTERM).
int InterruptedExitStatus();

// The command has ended and said all it had to say. A console being closed waits for this (for a
// bounded time: Windows ends the program about five seconds after the close).
void CommandEnded();

} // namespace dravik
