#include "config/UserFolders.h"

#include "platform/posix/base/FileSystem.h"
#include "platform/posix/base/HomeOwner.h"

#include <cerrno>
#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>

namespace dravik {
namespace {

const std::string ProgramFolder = "/dravik_conf";

// A base directory from its variable; a relative or empty value is ignored, as the rules say.
std::string BaseFolder(const char* variable, const std::string& underHome) {
    const char* value = std::getenv(variable);
    if (value != nullptr && *value == '/') {
        return value;
    }
    return HomeFolder() + underHome;
}

// A folder that exists is left as it is; one made here goes to owner when there is one.
bool MakeOneFolder(const std::string& folder, mode_t mode, const struct stat* owner) {
    FileSystem& files = CurrentFileSystem();
    if (files.MakeFolder(folder.c_str(), mode) != 0) {
        return errno == EEXIST;
    }
    return owner == nullptr ||
           files.ChangeLinkOwner(folder.c_str(), owner->st_uid, owner->st_gid) == 0;
}

} // namespace

std::string UserConfigFolder() {
    return BaseFolder("XDG_CONFIG_HOME", "/.config") + ProgramFolder;
}

std::string UserStateFolder() {
    return BaseFolder("XDG_STATE_HOME", "/.local/state") + ProgramFolder;
}

bool MakeFolders(const std::string& path, uint32_t mode) {
    struct stat home {};
    const struct stat* owner = ForeignHomeOwner(path, home) ? &home : nullptr;
    for (size_t end = path.find('/', 1);; end = path.find('/', end + 1)) {
        const std::string folder = path.substr(0, end);
        if (!folder.empty() && !MakeOneFolder(folder, mode, owner)) {
            return false;
        }
        if (end == std::string::npos) {
            return true;
        }
    }
}

} // namespace dravik
