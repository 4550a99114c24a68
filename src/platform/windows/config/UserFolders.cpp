#include "config/UserFolders.h"

#include "config/FileQueries.h"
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
// (a profile's parent) may say "access denied" rather than "exists".
bool MakeOneFolder(const std::string& folder) {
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

// Where the first folder that may be made starts: past a drive's "C:/", a lone "/" and a share's
// "//server/share/" (an application data folder redirected to a share), none of which can be
// created; npos when the path is no more than that.
size_t FirstFolderStart(const std::string& path) {
    size_t start = PathRootLength(path);
    if (start == 2) { // two slashes: a share, whose server and share names come first
        for (int name = 0; name < 2 && start != std::string::npos; ++name) {
            start = path.find_first_of(PathSeparators(), start);
            start = start == std::string::npos ? start : start + 1;
        }
    }
    return start < path.size() ? start : std::string::npos;
}

// A folder of the user's the system cannot name gives "": the caller's files then go to the
// current directory, as the logs do, never to a folder made at a drive's root.
std::string ProgramFolderIn(const std::string& folder) {
    return folder.empty() ? folder : folder + ProgramFolder;
}

} // namespace

// Settings roam with the user; the logs and the history stay on the machine.
std::string UserConfigFolder() {
    return ProgramFolderIn(KnownFolder(FOLDERID_RoamingAppData));
}

std::string UserStateFolder() {
    return ProgramFolderIn(KnownFolder(FOLDERID_LocalAppData));
}

// A folder made takes what its parent's ACL hands down: the user's own under the profile.
bool MakeFolders(const std::string& path, uint32_t /*mode*/) {
    const size_t start = FirstFolderStart(path);
    if (start == std::string::npos) {
        return true;
    }
    for (size_t end = path.find_first_of(PathSeparators(), start);;
         end = path.find_first_of(PathSeparators(), end + 1)) {
        if (!MakeOneFolder(path.substr(0, end))) {
            return false;
        }
        if (end == std::string::npos || end + 1 == path.size()) {
            return true; // a final separator names no further folder
        }
    }
}

} // namespace dravik
