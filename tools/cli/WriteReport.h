#pragma once

#include "config/ConfigHistory.h"

#include <cstdint>
#include <string>
#include <vector>

namespace dravik::cli {

// What a write changed: each difference written on standard output, a line each, so that the
// output is the list alone; when there was none, a note on standard error that nothing was
// written.
void ReportWritten(const std::vector<std::string>& differences);

// The line that tells how to put the copy kept before a write back: the write command with the
// copy's file and the port and device it came from, quoted for a shell, so that it goes back
// into that controller whatever the settings say by then.
std::string RestoreLine(const std::string& copy, const TCopyOrigin& origin);

// Said instead of writing file, a kept copy of origin, to another port (port, device): what it
// is, the command that puts it back where it came from, and that --force writes it here.
std::string OtherPortRefusal(const std::string& file, const TCopyOrigin& origin, int32_t port,
                             const std::string& device);

// Said after a write refused because the copy could not be kept.
extern const char* const NoBackupLine;

} // namespace dravik::cli
