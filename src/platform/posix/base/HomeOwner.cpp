/*
 * Finds the user's home folder and, when root creates a file inside another user's home, hands
 * that file to the home's owner and group. HomeFolder prefers an absolute $HOME and falls back to
 * the password database. GiveToHomeOwner resolves the file's folder and asks ForeignHomeOwner
 * whether that path lies in the home, matched as written or resolved. If so, it applies the home's
 * uid and gid through the file-system seam.
 */
#include "platform/posix/base/HomeOwner.h"

#include "platform/posix/base/FileSystem.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <pwd.h>
#include <unistd.h>

namespace dravik {
namespace {

const char* const CurrentDirectory = ".";

// The path with every link resolved, or "" when it cannot be.
std::string Resolved(const std::string& path) {
    // realpath writes up to PATH_MAX bytes into its buffer.
    char buffer[PATH_MAX];
    const char* resolved = CurrentFileSystem().ResolvePath(path.c_str(), buffer);
    return resolved != nullptr ? std::string(resolved) : std::string();
}

} // namespace

std::string HomeFolder() {
    const char* home = std::getenv("HOME");
    // An unset, empty or relative HOME falls through to the password database.
    if (home != nullptr && *home == '/') {
        return home;
    }
    const passwd* user = ::getpwuid(::getuid());
    return user != nullptr && user->pw_dir != nullptr ? user->pw_dir : "";
}

// The home as written and as resolved both count: a file's folder is known by its resolved path.
bool ForeignHomeOwner(const std::string& path, struct stat& home) {
    FileSystem& files = CurrentFileSystem();
    const std::string folder = HomeFolder();
    if (files.EffectiveUser() != 0 || folder.empty()) {
        return false;
    }
    const std::string resolved = Resolved(folder);
    const bool inside =
        path.starts_with(folder + '/') || (!resolved.empty() && path.starts_with(resolved + '/'));
    // A home that root owns itself is not foreign, so nothing changes hands.
    return inside && files.StatPath(folder.c_str(), &home) == 0 && home.st_uid != 0;
}

int GiveToHomeOwner(int fd, const std::string& folder) {
    FileSystem& files = CurrentFileSystem();
    if (files.EffectiveUser() != 0) {
        return 0;
    }
    const std::string where = Resolved(folder.empty() ? CurrentDirectory : folder);
    struct stat home {};
    // The appended '/' makes a file made directly in the home count. For example, folder /home/ann
    // becomes /home/ann/, which starts with /home/ann/.
    if (where.empty() || !ForeignHomeOwner(where + '/', home)) {
        return 0;
    }
    return files.ChangeOwner(fd, home.st_uid, home.st_gid) == 0 ? 0 : errno;
}

} // namespace dravik
