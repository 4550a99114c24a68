#include "platform/posix/config/TargetWalk.h"

#include "config/FileMessages.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <deque>
#include <fcntl.h>

namespace dravik {
namespace {

constexpr int MaxLinks = 40;                       // the kernel's own bound before ELOOP
constexpr mode_t SharedFolder = S_ISVTX | S_IWOTH; // sticky and writable by everyone
constexpr int FolderFlags = O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
constexpr const char* Here = ".";

// The names of a path in order; one that ends in "/" ends in "." so that it names a folder.
void PushNames(const std::string& path, std::deque<std::string>& names) {
    std::deque<std::string> parts;
    size_t start = 0;
    while (start < path.size()) {
        const size_t slash = std::min(path.find('/', start), path.size());
        if (slash > start) {
            parts.push_back(path.substr(start, slash - start));
        }
        start = slash + 1;
    }
    if (path.ends_with('/')) {
        parts.emplace_back(Here);
    }
    names.insert(names.begin(), parts.begin(), parts.end());
}

// Starts the walk at "/" for an absolute path, otherwise in the working folder.
int OpenStart(const std::string& path, TSaveTarget& target) {
    const bool absolute = path.starts_with('/');
    target.Folder.Reset(
        CurrentFileSystem().OpenAt(AT_FDCWD, absolute ? "/" : Here, FolderFlags, 0));
    target.FolderPath = absolute ? "/" : "";
    return target.Folder.IsOpen() ? 0 : errno;
}

// The kernel's protected-symlinks rule: in a sticky folder that everyone may write, a link is
// followed only when it belongs to the follower or to the folder's owner.
bool MayFollow(int folder, const struct stat& link) {
    FileSystem& files = CurrentFileSystem();
    if (link.st_uid == files.EffectiveUser()) {
        return true;
    }
    struct stat info {};
    if (files.StatAt(folder, "", &info, AT_EMPTY_PATH) != 0) {
        return false;
    }
    return (info.st_mode & SharedFolder) != SharedFolder || info.st_uid == link.st_uid;
}

TReplaceOutcome Failure(TReplaceStep step, int error) {
    return TReplaceOutcome{step, error, {}};
}

// Puts the link's text in the place of its name: an absolute text walks again from "/".
TReplaceOutcome FollowLink(const std::string& name, TSaveTarget& target,
                           std::deque<std::string>& names) {
    char text[PATH_MAX];
    const ssize_t length =
        CurrentFileSystem().ReadLinkAt(target.Folder.Get(), name.c_str(), text, sizeof text);
    if (length <= 0 || static_cast<size_t>(length) >= sizeof text) {
        const int error = length < 0 ? errno : (length == 0 ? ENOENT : ENAMETOOLONG);
        return Failure(TReplaceStep::OpenExisting, error);
    }
    const std::string destination(text, static_cast<size_t>(length));
    if (destination.starts_with('/')) {
        if (const int error = OpenStart(destination, target); error != 0) {
            return Failure(TReplaceStep::CreateNew, error);
        }
    }
    PushNames(destination, names);
    return {};
}

// Steps into the folder under name, which the walk has seen is no link.
int EnterFolder(const std::string& name, TSaveTarget& target) {
    const int fd = CurrentFileSystem().OpenAt(target.Folder.Get(), name.c_str(), FolderFlags, 0);
    if (fd < 0) {
        return errno;
    }
    target.Folder.Reset(fd);
    target.FolderPath += name + "/";
    return 0;
}

} // namespace

TReplaceOutcome WalkToTarget(const std::string& path, TSaveTarget& target) {
    if (path.empty()) {
        return Failure(TReplaceStep::CreateNew, ENOENT);
    }
    if (const int error = OpenStart(path, target); error != 0) {
        return Failure(TReplaceStep::CreateNew, error);
    }
    std::deque<std::string> names;
    PushNames(path, names);
    bool throughLink = false; // whether the last name came from a link's text
    for (int links = 0; !names.empty();) {
        const std::string name = names.front();
        names.pop_front();
        const bool last = names.empty();
        struct stat info {};
        if (CurrentFileSystem().StatAt(target.Folder.Get(), name.c_str(), &info,
                                       AT_SYMLINK_NOFOLLOW) != 0) {
            if (last && errno == ENOENT && !throughLink) {
                target.Name = name;
                return {};
            }
            return Failure(TReplaceStep::CreateNew, errno);
        }
        if (S_ISLNK(info.st_mode)) {
            if (links++ == MaxLinks) {
                return Failure(TReplaceStep::OpenExisting, ELOOP);
            }
            if (!MayFollow(target.Folder.Get(), info)) {
                return Failure(TReplaceStep::OpenExisting, UnsafeLink);
            }
            throughLink = last || throughLink;
            if (TReplaceOutcome followed = FollowLink(name, target, names);
                followed.Failed != TReplaceStep::Done) {
                return followed;
            }
        } else if (last) {
            target.Name = name;
            target.Exists = true;
            target.Info = info;
            return {};
        } else if (const int error = EnterFolder(name, target); error != 0) {
            return Failure(TReplaceStep::CreateNew, error);
        }
    }
    return Failure(TReplaceStep::OpenExisting, EISDIR); // "/" itself
}

} // namespace dravik
