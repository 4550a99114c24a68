#pragma once

#include "base/Cancellation.h"

#include <string>
#include <string_view>

namespace dravik::cli {

// All of standard input, at most MaxFileBytes as for a named file; raises "Cannot read standard
// input" with the system's reason ("File too large" past the bound, after reading one byte more),
// or TCancelled when the user's interrupt ends the wait (a terminal's input may never end).
std::string ReadStandardInput(const TCancellation& cancellation);

// Writes bytes to standard output and flushes them; raises "Cannot write standard output" with
// the system's reason (a full disk, a closed descriptor).
void WriteStandardOutput(std::string_view bytes);

// Writes text to standard output or to standard error; a failure is not said (a listing's
// reader that went away, a closed console).
void PutOutput(std::string_view utf8);
void PutError(std::string_view utf8);

// A message of the program's own (Windows-1251, its lines parted by CR LF as in the link log)
// as a terminal or a pipe wants it: UTF-8, lines ending in LF alone.
std::string ForTerminal(std::string_view cp1251);

// Says a message on standard error, ending with a full stop.
void Say(const std::string& cp1251);

} // namespace dravik::cli
