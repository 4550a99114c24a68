#include "platform/posix/config/FileOwnership.h"

#include "platform/posix/base/FileSystem.h"

#include <cerrno>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace dravik {
namespace {

constexpr mode_t PermissionBits = 07777;
constexpr mode_t GroupBits = S_ISGID | S_IRWXG;
constexpr int SizeAttempts = 4; // a list or value that keeps growing while read is given up
constexpr std::string_view CopiedPrefixes[] = {"user.", "security."};
constexpr std::string_view AccessAcl = "system.posix_acl_access";
constexpr uid_t Unchanged = static_cast<uid_t>(-1);

// A failure that only says the saver or the file system may not have it: the file is saved
// without it.
bool IsLackOfRight(int error) {
    return error == EPERM || error == ENOTSUP || error == EACCES || error == EINVAL;
}

// The owner and group of the old file; false in kept when the group could not be given.
int KeepOwner(const struct stat& info, int replacement, bool& kept) {
    FileSystem& files = CurrentFileSystem();
    struct stat now {};
    if (files.Stat(replacement, &now) != 0) {
        return errno;
    }
    kept = now.st_gid == info.st_gid;
    if (now.st_uid == info.st_uid && kept) {
        return 0;
    }
    if (files.ChangeOwner(replacement, info.st_uid, info.st_gid) == 0 ||
        files.ChangeOwner(replacement, Unchanged, info.st_gid) == 0) {
        kept = true;
        return 0;
    }
    return IsLackOfRight(errno) ? 0 : errno;
}

bool IsCopied(std::string_view name) {
    for (const std::string_view prefix : CopiedPrefixes) {
        if (name.starts_with(prefix)) {
            return true;
        }
    }
    return name == AccessAcl;
}

// Reads a list or a value whose size is first asked with an empty buffer; ERANGE means it grew.
template <typename Get>
int ReadSized(std::vector<char>& bytes, Get&& get) {
    for (int attempt = 0; attempt < SizeAttempts; ++attempt) {
        const ssize_t size = get(nullptr, 0);
        if (size < 0) {
            return errno;
        }
        bytes.resize(static_cast<size_t>(size));
        const ssize_t got = get(bytes.data(), bytes.size());
        if (got >= 0) {
            bytes.resize(static_cast<size_t>(got));
            return 0;
        }
        if (errno != ERANGE) {
            return errno;
        }
    }
    return ERANGE;
}

int CopyAttribute(int old, const char* name, int replacement) {
    FileSystem& files = CurrentFileSystem();
    std::vector<char> value;
    const int error = ReadSized(
        value, [&](char* data, size_t size) { return files.GetAttribute(old, name, data, size); });
    if (error == ENODATA) {
        return 0; // removed since it was listed
    }
    if (error != 0) {
        return IsLackOfRight(error) ? 0 : error;
    }
    if (files.SetAttribute(replacement, name, value.data(), value.size(), 0) == 0) {
        return 0;
    }
    return IsLackOfRight(errno) ? 0 : errno;
}

// The ACL and the extended attributes of the namespaces a file's owner may set.
int CopyAttributes(int old, int replacement) {
    FileSystem& files = CurrentFileSystem();
    std::vector<char> names;
    if (const int error = ReadSized(
            names, [&](char* data, size_t size) { return files.ListAttributes(old, data, size); });
        error != 0) {
        return IsLackOfRight(error) ? 0 : error;
    }
    for (size_t at = 0; at < names.size();) {
        const std::string name(names.data() + at, ::strnlen(names.data() + at, names.size() - at));
        at += name.size() + 1;
        if (!IsCopied(name)) {
            continue;
        }
        if (const int error = CopyAttribute(old, name.c_str(), replacement); error != 0) {
            return error;
        }
    }
    return 0;
}

} // namespace

int KeepOwnership(int old, const struct stat& info, int replacement) {
    bool groupKept = false;
    if (const int error = KeepOwner(info, replacement, groupKept); error != 0) {
        return error;
    }
    if (const int error = CopyAttributes(old, replacement); error != 0) {
        return error;
    }
    // The group's bits were meant for the old group: they are not handed to another one.
    const mode_t mode = (info.st_mode & PermissionBits) & (groupKept ? PermissionBits : ~GroupBits);
    return CurrentFileSystem().ChangeMode(replacement, mode) == 0 ? 0 : errno;
}

} // namespace dravik
