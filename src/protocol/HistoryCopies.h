#pragma once

#include "config/ConfigHistory.h"
#include "protocol/Terminal.h"

#include <string>

namespace dravik {

// Makes every write of terminal keep what the controller held in folder first (reason
// "before-write"), named by the terminal's port and the device its map gives.
void KeepCopiesBeforeWrites(TTerminal& terminal, const std::string& folder);

// Keeps what a read of terminal gave in folder (reason "read") and gives the copy's path;
// raises "Копия конфигурации не сохранена: ..." when it cannot be kept.
std::string KeepReadCopy(const TTerminal& terminal, const std::string& folder,
                         const TTerminalConfig& config);

} // namespace dravik
