/*
 * Each FileSystem method hands its arguments unchanged to the system call that does the same job
 * and returns that call's result, with errno as the system set it, so callers keep the POSIX
 * conventions. SystemFileSystem holds the one real instance. CurrentFileSystem gives whatever
 * CurrentSeam yields for that instance, so a ScopedFileSystem in scope can stand in for it.
 * WriteAll is the only code here with logic of its own: it drives Write through the seam until
 * every byte is taken or the write fails.
 */
#include "platform/posix/base/FileSystem.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace dravik {

int FileSystem::Open(const char* path, int flags, mode_t mode) {
    return ::open(path, flags, mode);
}

ssize_t FileSystem::Read(int fd, void* data, size_t size) {
    return ::read(fd, data, size);
}

ssize_t FileSystem::Write(int fd, const void* data, size_t size) {
    return ::write(fd, data, size);
}

// Gives the new offset, or -1 with errno on failure, as lseek does.
off_t FileSystem::Seek(int fd, off_t offset, int whence) {
    return ::lseek(fd, offset, whence);
}

int FileSystem::Sync(int fd) {
    return ::fsync(fd);
}

int FileSystem::Close(int fd) {
    return ::close(fd);
}

// operation is an flock mode such as LOCK_SH or LOCK_EX, optionally with LOCK_NB. A lock that
// would block then fails with EWOULDBLOCK instead of waiting.
int FileSystem::Lock(int fd, int operation) {
    return ::flock(fd, operation);
}

int FileSystem::Stat(int fd, struct stat* info) {
    return ::fstat(fd, info);
}

int FileSystem::StatPath(const char* path, struct stat* info) {
    return ::stat(path, info);
}

int FileSystem::StatLinkPath(const char* path, struct stat* info) {
    return ::lstat(path, info);
}

int FileSystem::ChangeMode(int fd, mode_t mode) {
    return ::fchmod(fd, mode);
}

int FileSystem::Rename(const char* from, const char* to) {
    return ::rename(from, to);
}

int FileSystem::Unlink(const char* path) {
    return ::unlink(path);
}

char* FileSystem::ResolvePath(const char* path, char* buffer) {
    return ::realpath(path, buffer);
}

int FileSystem::Access(const char* path, int mode) {
    return ::access(path, mode);
}

int FileSystem::MakeFolder(const char* path, mode_t mode) {
    return ::mkdir(path, mode);
}

ssize_t FileSystem::ReadLink(const char* path, char* buffer, size_t size) {
    return ::readlink(path, buffer, size);
}

// geteuid cannot fail, so callers need no error check here.
uid_t FileSystem::EffectiveUser() {
    return ::geteuid();
}

int FileSystem::ChangeLinkOwner(const char* path, uid_t user, gid_t group) {
    return ::lchown(path, user, group);
}

int FileSystem::OpenAt(int folder, const char* name, int flags, mode_t mode) {
    return ::openat(folder, name, flags, mode);
}

int FileSystem::StatAt(int folder, const char* name, struct stat* info, int flags) {
    return ::fstatat(folder, name, info, flags);
}

ssize_t FileSystem::ReadLinkAt(int folder, const char* name, char* buffer, size_t size) {
    return ::readlinkat(folder, name, buffer, size);
}

int FileSystem::LinkAt(int fromFolder, const char* from, int toFolder, const char* to, int flags) {
    return ::linkat(fromFolder, from, toFolder, to, flags);
}

int FileSystem::RenameAt(int fromFolder, const char* from, int toFolder, const char* to) {
    return ::renameat(fromFolder, from, toFolder, to);
}

int FileSystem::RenameAtNoReplace(int fromFolder, const char* from, int toFolder, const char* to) {
    return ::renameat2(fromFolder, from, toFolder, to, RENAME_NOREPLACE);
}

int FileSystem::UnlinkAt(int folder, const char* name, int flags) {
    return ::unlinkat(folder, name, flags);
}

ssize_t FileSystem::ReadEntries(int folder, void* buffer, size_t size) {
    return ::getdents64(folder, buffer, size);
}

int FileSystem::ChangeOwner(int fd, uid_t owner, gid_t group) {
    return ::fchown(fd, owner, group);
}

ssize_t FileSystem::ListAttributes(int fd, char* names, size_t size) {
    return ::flistxattr(fd, names, size);
}

ssize_t FileSystem::GetAttribute(int fd, const char* name, void* value, size_t size) {
    return ::fgetxattr(fd, name, value, size);
}

int FileSystem::SetAttribute(int fd, const char* name, const void* value, size_t size, int flags) {
    return ::fsetxattr(fd, name, value, size, flags);
}

int FileSystem::Signal(pid_t process, int signal) {
    return ::kill(process, signal);
}

FileSystem& SystemFileSystem() {
    // A function-local static is built once, on the first call, and C++ makes that first
    // construction thread-safe. Every later call gets the same object.
    static FileSystem system;
    return system;
}

FileSystem& CurrentFileSystem() {
    return CurrentSeam(SystemFileSystem());
}

// Going through the files argument rather than the system directly is what lets a test's override
// cut writes short or make them fail.
int WriteAll(FileSystem& files, int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        // Uninterrupted takes up writes a signal cut off, so EINTR does not end the loop.
        const ssize_t written =
            Uninterrupted([&] { return files.Write(fd, bytes.data(), bytes.size()); });
        // A return of 0 for a non-empty buffer sets no errno, so EIO stands in as the error. For a
        // negative return, errno is read at once, before any other call can overwrite it.
        if (written <= 0) {
            return written == 0 ? EIO : errno;
        }
        // written is positive here and no larger than bytes.size(), so the cast is exact. For
        // example, 10 bytes with a first write of 4 leaves 6 for the next pass.
        bytes.remove_prefix(static_cast<size_t>(written));
    }
    // An empty input also lands here at once and returns 0 without calling Write.
    return 0;
}

} // namespace dravik
