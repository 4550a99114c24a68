#pragma once

#include "base/Cancellation.h"

#include <string>

namespace dravik::cli {

struct TOptions;

// Runs ports or scan as the options say: which serial devices there are, and on which the
// controller answers. The port map is read from settingsPath. The exit status: 0, 1 when scan
// found no controller; a cancelled scan raises TCancelled once it has printed what it found.
int RunPortCommand(const TOptions& options, const std::string& settingsPath,
                   const TCancellation* cancellation = nullptr);

// Their lines of the usage text.
extern const char* const PortCommandsUsage;
extern const char* const RussianPortCommandsUsage; // the same in Russian (UTF-8)

} // namespace dravik::cli
