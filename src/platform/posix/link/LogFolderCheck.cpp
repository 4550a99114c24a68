/*
 * Returns 0 when link logs can be written in a folder, or an errno code: the path must exist,
 * links followed, and be a folder, access must allow writing and entering, and a probe file must
 * take a byte.
 */
#include "link/LogFolderCheck.h"

#include "platform/posix/base/FileSystem.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace dravik {
namespace {

constexpr mode_t ProbeMode = 0600;

// A byte to a fresh hidden file: access(2) says nothing of a full disk.
int WriteFault(const std::string& folder) {
    FileSystem& files = CurrentFileSystem();
    // The pid in the name keeps two runs apart; O_EXCL makes a leftover file of that name fail
    // with EEXIST.
    const std::string probe = folder + "/.dravik_conf-log-check." + std::to_string(::getpid());
    const int fd =
        files.Open(probe.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, ProbeMode);
    if (fd < 0) {
        return errno;
    }
    const int fault = WriteAll(files, fd, "\n");
    files.Close(fd);
    files.Unlink(probe.c_str());
    return fault;
}

} // namespace

int LinkLogFolderFault(const std::string& folder) {
    FileSystem& files = CurrentFileSystem();
    struct stat info {};
    if (files.StatPath(folder.c_str(), &info) != 0) {
        return errno;
    }
    if (!S_ISDIR(info.st_mode)) {
        return ENOTDIR;
    }
    if (files.Access(folder.c_str(), W_OK | X_OK) != 0) {
        return errno;
    }
    return WriteFault(folder);
}

} // namespace dravik
