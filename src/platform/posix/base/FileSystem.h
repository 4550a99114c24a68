#pragma once

#include "base/ScopedSeam.h"
#include "base/Uninterrupted.h"

#include <cstddef>
#include <string_view>
#include <sys/stat.h>
#include <sys/types.h>

namespace dravik {

// The one seam to files: the POSIX calls that the log, the .cfg files and the settings use, with
// their own return and errno conventions, so that tests can inject failures (a full disk, a short
// write, EINTR) by overriding single calls.
class FileSystem {
public:
    virtual ~FileSystem() = default;
    virtual int Open(const char* path, int flags, mode_t mode);
    virtual ssize_t Read(int fd, void* data, size_t size);
    virtual ssize_t Write(int fd, const void* data, size_t size);
    virtual off_t Seek(int fd, off_t offset, int whence);
    virtual int Sync(int fd);
    virtual int Close(int fd);
    virtual int Lock(int fd, int operation); // flock
    virtual int Stat(int fd, struct stat* info);
    virtual int StatPath(const char* path, struct stat* info);     // follows links
    virtual int StatLinkPath(const char* path, struct stat* info); // does not follow links
    virtual int ChangeMode(int fd, mode_t mode);
    virtual int Rename(const char* from, const char* to);
    virtual int Unlink(const char* path);
    // realpath(3) into buffer of PATH_MAX bytes; nullptr with errno on failure.
    virtual char* ResolvePath(const char* path, char* buffer);
    virtual int Access(const char* path, int mode);        // access(2) with the real user's rights
    virtual int MakeFolder(const char* path, mode_t mode); // mkdir(2)
    virtual ssize_t ReadLink(const char* path, char* buffer, size_t size); // readlink(2)
    virtual uid_t EffectiveUser();                                         // geteuid(2)
    // lchown(2): a link planted under the name is changed itself, never what it points to.
    virtual int ChangeLinkOwner(const char* path, uid_t user, gid_t group);
    // The calls relative to a folder's descriptor, by which a save reaches its file.
    virtual int OpenAt(int folder, const char* name, int flags, mode_t mode);       // openat(2)
    virtual int StatAt(int folder, const char* name, struct stat* info, int flags); // fstatat(2)
    virtual ssize_t ReadLinkAt(int folder, const char* name, char* buffer, size_t size);
    virtual int LinkAt(int fromFolder, const char* from, int toFolder, const char* to, int flags);
    virtual int RenameAt(int fromFolder, const char* from, int toFolder, const char* to);
    // renameat2 with RENAME_NOREPLACE: fails with EEXIST rather than replace a file.
    virtual int RenameAtNoReplace(int fromFolder, const char* from, int toFolder, const char* to);
    virtual int UnlinkAt(int folder, const char* name, int flags);      // unlinkat(2)
    virtual ssize_t ReadEntries(int folder, void* buffer, size_t size); // getdents64(2)
    virtual int ChangeOwner(int fd, uid_t owner, gid_t group);          // fchown(2)
    // Extended attributes of an open file: flistxattr(2), fgetxattr(2), fsetxattr(2).
    virtual ssize_t ListAttributes(int fd, char* names, size_t size);
    virtual ssize_t GetAttribute(int fd, const char* name, void* value, size_t size);
    virtual int SetAttribute(int fd, const char* name, const void* value, size_t size, int flags);
    virtual int Signal(pid_t process, int signal); // kill(2); signal 0 asks whether it runs
};

// Writes every byte of bytes to fd through the seam, taking up short and interrupted writes:
// 0, or the error code (EIO when the system took nothing without saying why).
int WriteAll(FileSystem& files, int fd, std::string_view bytes);

// The real file system: every call goes straight to the system.
FileSystem& SystemFileSystem();

// The file system every component uses; tests swap it with ScopedFileSystem.
FileSystem& CurrentFileSystem();

using ScopedFileSystem = ScopedSeam<FileSystem>;

} // namespace dravik
