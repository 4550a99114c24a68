#pragma once

#include "base/PortResolver.h"
#include "config/ConfigHistory.h"
#include "protocol/Terminal.h"

#include <cstdint>
#include <string>

namespace dravik {

// The KeepBefore of a terminal on port: every write keeps what the controller held in folder
// first (reason "before-write"), named by the port and the device resolver gives it.
TKeepBefore KeepBeforeWritesIn(const std::string& folder, uint8_t port, TPortResolver resolver);

// Keeps what a read of terminal gave in folder (reason "read") and gives the copy's path;
// raises "Копия конфигурации не сохранена: ..." when it cannot be kept.
std::string KeepReadCopy(const TTerminal& terminal, const std::string& folder,
                         const TTerminalConfig& config);

} // namespace dravik
