#pragma once

#include "Options.h"

#include <string>
#include <vector>

namespace dravik::cli {

// What a write changed: each difference written on standard output, a line each, so that the
// output is the list alone; when there was none, a note on standard error that nothing was
// written.
void ReportWritten(const std::vector<std::string>& differences);

// The line that tells how to put the copy kept before a write back: the write command with the
// copy's file and the port and device options the failed write was given, quoted for a shell.
std::string RestoreLine(const std::string& copy, const TOptions& o);

// Said after a write refused because the copy could not be kept.
extern const char* const NoBackupLine;

} // namespace dravik::cli
