#include "protocol/HistoryCopies.h"

namespace dravik {
namespace {

std::string DeviceOf(const TTerminal& terminal) {
    return terminal.Resolver ? terminal.Resolver(terminal.Port) : std::string();
}

} // namespace

void KeepCopiesBeforeWrites(TTerminal& terminal, const std::string& folder) {
    terminal.KeepBefore = [&terminal, folder](const TTerminalConfig& before) {
        return KeepInHistory(folder, before, terminal.Port, DeviceOf(terminal),
                             THistoryReason::BeforeWrite);
    };
}

std::string KeepReadCopy(const TTerminal& terminal, const std::string& folder,
                         const TTerminalConfig& config) {
    return KeepInHistory(folder, config, terminal.Port, DeviceOf(terminal), THistoryReason::Read);
}

} // namespace dravik
