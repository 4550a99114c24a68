#include "config/UserFolders.h"

#include "platform/windows/base/WideText.h"
#include "platform/windows/base/Win32Files.h"
#include "platform/windows/base/WindowsError.h"
#include "platform/windows/config/UpperPath.h"

#include <cerrno>
#include <knownfolders.h>
#include <shlobj.h>

namespace dravik {
namespace {

const std::string ProgramFolder = "/dravik_conf";

// A known folder of the user's (the roaming or the local application data), "" when the system
// names none.
std::string KnownFolder(const KNOWNFOLDERID& id) {
    PWSTR path = nullptr;
    std::string folder;
    if (::SHGetKnownFolderPath(id, KF_FLAG_DEFAULT, nullptr, &path) == S_OK) {
        folder = UpperPath(path);
    }
    ::CoTaskMemFree(path);
    return folder;
}

// A folder that exists is left as it is, looked at first: creating one the user may not add to
// (a profile's parent) may say "access denied" rather than "exists". A drive ("C:") or a share's
// root is one.
bool MakeOneFolder(const std::string& folder) {
    if (folder.ends_with(':') || folder == "/" || folder == "//") {
        return true;
    }
    Win32Files& files = CurrentWin32Files();
    const std::wstring path = SystemPath(folder);
    const DWORD attributes = files.Attributes(path.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        return true;
    }
    if (files.MakeFolder(path.c_str())) {
        return true;
    }
    errno = LastErrno();
    return errno == EEXIST;
}

} // namespace

// Settings roam with the user; the logs and the history stay on the machine.
std::string UserConfigFolder() {
    return KnownFolder(FOLDERID_RoamingAppData) + ProgramFolder;
}

std::string UserStateFolder() {
    return KnownFolder(FOLDERID_LocalAppData) + ProgramFolder;
}

// A folder made takes what its parent's ACL hands down: the user's own under the profile.
bool MakeFolders(const std::string& path, uint32_t /*mode*/) {
    for (size_t end = path.find_first_of("/\\", 1);; end = path.find_first_of("/\\", end + 1)) {
        const std::string folder = path.substr(0, end);
        if (!folder.empty() && !MakeOneFolder(folder)) {
            return false;
        }
        if (end == std::string::npos) {
            return true;
        }
    }
}

} // namespace dravik
