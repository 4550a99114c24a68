/*
 * Saves copies of controller configurations to a history folder: one copy made before each write
 * through the returned closure, and one after a read using the terminal's own port and resolver.
 */
#include "protocol/HistoryCopies.h"

#include <utility>

namespace dravik {
namespace {

std::string DeviceOf(uint8_t port, const TPortResolver& resolver) {
    // With no resolver set, the device name is empty instead of calling an empty function.
    return resolver ? resolver(port) : std::string();
}

} // namespace

TKeepBefore KeepBeforeWritesIn(const std::string& folder, uint8_t port, TPortResolver resolver) {
    // The closure holds its own folder, port and resolver, so it stays usable after the arguments
    // are gone.
    return [folder, port, resolver = std::move(resolver)](const TTerminalConfig& before) {
        return KeepInHistory(folder, before, port, DeviceOf(port, resolver),
                             THistoryReason::BeforeWrite);
    };
}

std::string KeepReadCopy(const TTerminal& terminal, const std::string& folder,
                         const TTerminalConfig& config) {
    const TTerminalOptions& options = terminal.Options();
    return KeepInHistory(folder, config, options.Port, DeviceOf(options.Port, options.Resolver),
                         THistoryReason::Read);
}

} // namespace dravik
