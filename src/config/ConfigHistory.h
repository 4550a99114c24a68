#pragma once

#include "base/Clock.h"
#include "config/TerminalConfig.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace dravik {

// Why a configuration was kept: it was read, or it was in the controller before a write.
enum class THistoryReason { Read, BeforeWrite };

// One kept configuration, as its name and its first comment tell.
struct THistoryEntry {
    std::string Path;
    LocalTime Time; // to the second
    int32_t Port = 0;
    std::string Device; // the device it came from; empty when the copy does not say
    THistoryReason Reason = THistoryReason::Read;
};

// The history keeps the newest copies of each reason only, older ones removed as new ones of
// their reason come: reads and the copies before writes have a limit each, so that routine reads
// never push out the way back from a write.
constexpr size_t HistoryLimit = 1000; // copies of each reason

// "history" in UserStateFolder(): $XDG_STATE_HOME/dravik_conf/history (by default
// ~/.local/state/dravik_conf/history), on Windows %LOCALAPPDATA%/dravik_conf/history.
std::string HistoryFolder();

// Keeps config in folder (created with the user's own rights when missing) as
// "COM<port>-<yyyy>-<mm>-<dd>-<hhmmss>-<reason>.cfg", the time from the clock, "-2", "-3"...
// before ".cfg" when that name is taken. The file is created whole under a name no file had, so
// runs at once never overwrite each other's copies; then the oldest copies of the reason beyond
// HistoryLimit are removed, never the one just kept.
// Gives the file's path; raises "Копия конфигурации не сохранена: ..." when it cannot be kept.
std::string KeepInHistory(const std::string& folder, const TTerminalConfig& config, int32_t port,
                          const std::string& device, THistoryReason reason);

// The kept configurations in folder, newest first; files of other names are left out, and a
// missing folder has none.
std::vector<THistoryEntry> ListHistory(const std::string& folder);

// Where a kept copy came from: the port, and the device when the copy says.
struct TCopyOrigin {
    int32_t Port = 0;
    std::string Device;
};

// The origin of a file that is a kept copy, from its bytes: the first comment the history wrote
// names the port and the device, and without it the name (path's last part) gives the port alone.
// Nothing for any other file. A copy that was moved or renamed still tells where it came from.
std::optional<TCopyOrigin> CopyOrigin(std::string_view bytes, const std::string& path);

// "2026-12-13 14:05:31".
std::string HistoryTimeText(const LocalTime& time);

// "read", "before-write": the word the file's name carries.
const char* HistoryReasonName(THistoryReason reason);

} // namespace dravik
