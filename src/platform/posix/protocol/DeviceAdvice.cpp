/*
 * Builds the advice lines shown when a serial device is refused or busy. For a refusal it compares
 * the device's owner, group and mode with the host's user and groups. For a busy port it names the
 * processes that hold the device open. Every path is looked up under the host's root, so a root
 * other than "/" points each look at that tree instead of the machine's. FinalDevice turns a link
 * into its device, named without the root; ThisHost fills a host from the running process.
 */
#include "protocol/DeviceAdvice.h"

#include "base/Text.h"
#include "platform/posix/base/FileSystem.h"
#include "platform/posix/link/DeviceAccess.h"
#include "platform/posix/link/DeviceHolders.h"

#include <algorithm>
#include <filesystem>
#include <sys/stat.h>
#include <type_traits>

namespace dravik {
namespace {

namespace fs = std::filesystem;

// TAdviceHost carries the ids as the integers they are here.
static_assert(std::is_same_v<uid_t, uint32_t> && std::is_same_v<gid_t, uint32_t>);

// Keeps the permission and special bits of st_mode and drops the file type: a character device
// with mode 020660 prints as 0660.
constexpr mode_t PermissionBits = 07777;
constexpr const char* ProcFolder = "/proc";

// Where a path of the machine is under the host's root.
std::string Under(const TAdviceHost& host, const std::string& path) {
    // With root "/" the path is used as it is, since joining would give "//dev/...".
    return host.Root == "/" ? path : host.Root + path;
}

} // namespace

std::string FinalDevice(const TAdviceHost& host, const std::string& path) {
    if (path.empty()) {
        return {};
    }
    std::error_code error;
    // canonical follows every link; an error, or a result that lies outside the root, gives an
    // empty name.
    const std::string real = fs::canonical(Under(host, path), error).string();
    const std::string prefix = host.Root == "/" ? std::string() : host.Root;
    if (error || !real.starts_with(prefix)) {
        return {};
    }
    return real.substr(prefix.size());
}

void AddAccessAdvice(const TAdviceHost& host, const std::string& device,
                     std::vector<std::string>& lines) {
    struct stat info {};
    // A device that is not named, or cannot be looked up, gets no advice at all.
    if (device.empty() || CurrentFileSystem().StatPath(Under(host, device).c_str(), &info) != 0) {
        return;
    }
    const std::string group = host.GroupName(info.st_gid);
    // When joining the device's group would give access, the answer is three lines: why, the
    // usermod command, and the need to log in again; nothing else is added.
    if (JoiningGroupHelps(info, host.User, host.Groups)) {
        const std::string user = host.UserName(host.User);
        lines.push_back(Format(Cp1251("Устройство %s открыто для группы %s, а пользователь %s в "
                                      "неё не входит. Добавьте его в группу командой:"),
                               device.c_str(), group.c_str(), user.c_str()));
        lines.push_back(Format("sudo usermod -aG %s %s", group.c_str(), user.c_str()));
        lines.push_back(Cp1251("затем выйдите из системы и войдите снова."));
        return;
    }
    const std::string rights = Format(Cp1251("права %04o, владелец %s, группа %s"),
                                      static_cast<unsigned>(info.st_mode & PermissionBits),
                                      host.UserName(info.st_uid).c_str(), group.c_str());
    // Mode bits that already allow access mean the refusal comes from elsewhere; bits that do not
    // mean the group route cannot help.
    if (AccessProblem(info, host.User, host.Groups).empty()) {
        lines.push_back(Format(Cp1251("Права устройства %s (%s) доступ разрешают: отказ идёт не "
                                      "от них (например, от политики безопасности системы)."),
                               device.c_str(), rights.c_str()));
    } else {
        lines.push_back(Format(Cp1251("Вступление в группу не поможет: у устройства %s %s. "
                                      "Доступ может дать администратор (например, правилом udev)."),
                               device.c_str(), rights.c_str()));
    }
}

void AddBusyAdvice(const TAdviceHost& host, const std::string& device,
                   std::vector<std::string>& lines) {
    // An empty device skips the process table and leads to the message that no holder could be
    // named.
    std::vector<TDeviceHolder> holders = device.empty()
                                             ? std::vector<TDeviceHolder>()
                                             : TDeviceHolders(Under(host, ProcFolder)).Of(device);
    // The process table comes in no particular order; the oldest process is named first.
    std::sort(holders.begin(), holders.end(),
              [](const TDeviceHolder& a, const TDeviceHolder& b) { return a.Pid < b.Pid; });
    if (holders.empty()) {
        lines.push_back(Cp1251("Порт занят другой программой; какой — узнать не удалось (она может "
                               "быть запущена другим пользователем)."));
        return;
    }
    // The holders are joined with ", ", as in "a (pid 12), b (pid 40)".
    std::string names;
    for (const TDeviceHolder& holder : holders) {
        names +=
            (names.empty() ? "" : ", ") + Format("%s (pid %d)", holder.Program.c_str(), holder.Pid);
    }
    lines.push_back(Format(Cp1251("Устройство %s держит открытым: %s. Закройте эту программу."),
                           device.c_str(), names.c_str()));
}

TAdviceHost ThisHost() {
    TAdviceHost host;
    host.User = CurrentFileSystem().EffectiveUser();
    host.Groups = OwnGroups();
    host.GroupName = GroupName;
    host.UserName = UserName;
    return host;
}

} // namespace dravik
