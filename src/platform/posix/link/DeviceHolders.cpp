/*
 * Finds which other processes hold which devices open in one scan of a proc-style table, then
 * answers per device. Each descriptor link under a process's fd folder is read: a /dev/ target
 * goes into Open, while a ptmx master is turned into its /dev/pts line through fdinfo and goes
 * into FarEnds. Of takes a device's openers and drops those in FarEnds for it, and repeats. Errors
 * from processes that cannot be read or have ended are taken into error codes so the scan goes on.
 */
#include "platform/posix/link/DeviceHolders.h"

#include "base/Text.h"

#include <algorithm>
#include <charconv>
#include <filesystem>
#include <fstream>
#include <optional>
#include <unistd.h>

namespace dravik {
namespace {

namespace fs = std::filesystem;

constexpr const char* DeviceFolder = "/dev/";
constexpr const char* MasterDevice = "/dev/ptmx";
constexpr const char* PtsPrefix = "/dev/pts/";
constexpr const char* TtyIndexField = "tty-index:"; // in the descriptor info of a ptmx master

// Only entry names that parse wholly as a number are processes; others, such as "self", give
// nullopt.
std::optional<pid_t> PidOf(const fs::path& entry) {
    const std::string name = entry.filename().string();
    pid_t pid = 0;
    const auto [end, error] = std::from_chars(name.data(), name.data() + name.size(), pid);
    if (error != std::errc() || end != name.data() + name.size()) {
        return std::nullopt;
    }
    return pid;
}

std::string FirstLine(const fs::path& file) {
    std::ifstream in(file);
    std::string line;
    std::getline(in, line);
    return line;
}

// The pseudo-terminal whose master the descriptor holds, from its info file; empty if none.
std::string PtsOfMaster(const fs::path& infoFile) {
    std::ifstream in(infoFile);
    std::string field;
    while (in >> field) {
        if (field == TtyIndexField) {
            std::string index;
            in >> index;
            // An info line "tty-index: 3" gives "/dev/pts/3"; operator>> skips the whitespace
            // between field and value.
            return PtsPrefix + index;
        }
    }
    return {};
}

} // namespace

TDeviceHolders::TDeviceHolders(const std::string& procDir) {
    std::error_code error;
    const pid_t self = ::getpid();
    // The error_code form turns a missing or unreadable procDir into an empty scan rather than a
    // throw.
    for (const fs::directory_entry& process : fs::directory_iterator(procDir, error)) {
        const std::optional<pid_t> pid = PidOf(process.path());
        if (!pid || *pid == self) {
            continue;
        }
        const TDeviceHolder holder{*pid, NameToCp1251(FirstLine(process.path() / "comm"))};
        std::error_code unreadable; // another user's process, or one that has just ended
        for (const fs::directory_entry& fd :
             fs::directory_iterator(process.path() / "fd", unreadable)) {
            std::error_code gone;
            // A descriptor closed meanwhile gives an empty target, which matches neither branch
            // below and is skipped.
            const std::string target = fs::read_symlink(fd.path(), gone).string();
            if (target == MasterDevice) {
                const std::string pts =
                    PtsOfMaster(process.path() / "fdinfo" / fd.path().filename());
                if (!pts.empty()) {
                    FarEnds.emplace(pts, *pid);
                }
            } else if (target.starts_with(DeviceFolder)) {
                Open.emplace(target, holder);
            }
        }
    }
}

std::vector<TDeviceHolder> TDeviceHolders::Of(const std::string& device) const {
    std::vector<TDeviceHolder> holders;
    const auto [first, last] = Open.equal_range(device);
    for (auto it = first; it != last; ++it) {
        // Example: a shell (pid 10) holding /dev/pts/3 on three descriptors and a terminal (pid 5)
        // holding both the ptmx master for index 3 and /dev/pts/3 give just pid 10, once.
        const auto [farFirst, farLast] = FarEnds.equal_range(device);
        const bool farEnd = std::any_of(
            farFirst, farLast, [&](const auto& end) { return end.second == it->second.Pid; });
        const bool counted =
            std::any_of(holders.begin(), holders.end(),
                        [&](const TDeviceHolder& h) { return h.Pid == it->second.Pid; });
        if (!farEnd && !counted) {
            holders.push_back(it->second);
        }
    }
    return holders;
}

} // namespace dravik
