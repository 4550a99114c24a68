#include "link/LogFile.h"

#include "base/SystemError.h"
#include "base/Text.h"
#include "link/LinkLog.h"
#include "platform/posix/base/FileSystem.h"
#include "platform/posix/base/HomeOwner.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <utility>

namespace dravik {
namespace {

// The user's alone, as everything the programs keep in the user's state folder (0700) is: a log
// in the current folder has no such folder around it.
constexpr mode_t LogFileMode = 0600;
// Another program may set the file aside between our open and our lock; then the new one is
// opened, a few times at most.
constexpr int OpenAttempts = 3;
const char* const HeldByAnother = "файл занят другой программой";
const char* const NotPlainFile = "это не обычный файл";

// The log's names: the file, its folder and the files set aside.
struct TLogNames {
    std::string Path;

    std::string Folder() const { return Path.substr(0, Path.rfind('/') + 1); }
    std::string NameOf(const std::string& path) const { return path.substr(Folder().size()); }
    std::string Old(int generation) const { return Path + '.' + std::to_string(generation); }
};

// Only ever append to a plain file of our own: never follow a link planted under the name, never
// block on a fifo. Read too, for the file's last byte. A file made here goes to the home's owner
// when root makes it in another user's home. -1 with failure set when it fails.
int OpenLocked(const TLogNames& names, struct stat& info, std::string& failure) {
    FileSystem& files = CurrentFileSystem();
    constexpr int flags = O_RDWR | O_CREAT | O_APPEND | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC;
    int fd = files.Open(names.Path.c_str(), flags | O_EXCL, LogFileMode);
    const bool made = fd >= 0;
    if (!made && errno == EEXIST) {
        fd = files.Open(names.Path.c_str(), flags, LogFileMode);
    }
    if (fd < 0) {
        failure = SystemText(errno);
        return -1;
    }
    if (const int error = made ? GiveToHomeOwner(fd, names.Folder()) : 0; error != 0) {
        failure = SystemText(error);
        files.Unlink(names.Path.c_str()); // root's empty file would shut the user out
    } else if (files.Stat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        failure = S_ISREG(info.st_mode) ? SystemText(errno) : Cp1251(NotPlainFile);
    } else if (files.Lock(fd, LOCK_EX | LOCK_NB) != 0) {
        failure = errno == EWOULDBLOCK ? Cp1251(HeldByAnother) : SystemText(errno);
    } else {
        return fd;
    }
    files.Close(fd);
    return -1;
}

// Whether the locked file still has the log's name: another program's rotation may have renamed
// it between our open and our lock.
bool IsStillNamed(const TLogNames& names, const struct stat& info) {
    struct stat named {};
    return CurrentFileSystem().StatLinkPath(names.Path.c_str(), &named) == 0 &&
           named.st_dev == info.st_dev && named.st_ino == info.st_ino;
}

// Shifts "port<N>.log.1".. up by one, the oldest overwritten, and sets the log aside as ".1".
// Called with the log locked, so two programs never rotate at once. Only plain files are
// shifted: with a folder under an old name nothing is, since it could be neither moved onto nor
// moved and the shifts below it would overwrite a generation. That, or a rename that fails, stops
// the shifts there (none overwrites a generation), the log goes on growing and fault says why,
// by the files' names.
bool RotateOldLogs(const TLogNames& names, std::string& fault) {
    FileSystem& files = CurrentFileSystem();
    for (int k = 1; k <= KeptOldLinkLogs; ++k) {
        struct stat info {};
        if (files.StatLinkPath(names.Old(k).c_str(), &info) == 0 && !S_ISREG(info.st_mode)) {
            fault = names.NameOf(names.Old(k)) + ": " + Cp1251(NotPlainFile);
            return false;
        }
    }
    for (int k = KeptOldLinkLogs - 1; k >= 1; --k) {
        if (files.Rename(names.Old(k).c_str(), names.Old(k + 1).c_str()) != 0 && errno != ENOENT) {
            fault = names.NameOf(names.Old(k)) + ": " + SystemText(errno);
            return false;
        }
    }
    if (files.Rename(names.Path.c_str(), names.Old(1).c_str()) != 0) {
        fault = names.NameOf(names.Path) + ": " + SystemText(errno);
        return false;
    }
    return true;
}

// A file whose last byte is not the end of a line was cut short by a failed write.
bool EndsInsideLine(int fd, const struct stat& info) {
    FileSystem& files = CurrentFileSystem();
    char last = '\n';
    return info.st_size > 0 && files.Seek(fd, -1, SEEK_END) >= 0 && files.Read(fd, &last, 1) == 1 &&
           last != '\n';
}

} // namespace

// A rotated file stays locked until its successor is, so that no other program takes it for
// the log meanwhile.
TLogFileOpening TLogFile::Open(const std::string& path) {
    Close();
    FileSystem& files = CurrentFileSystem();
    const TLogNames names{path};
    TLogFileOpening opening;
    int file = -1;
    int setAside = -1;
    for (int attempt = 0; attempt < OpenAttempts && file < 0; ++attempt) {
        struct stat info {};
        const int fd = OpenLocked(names, info, opening.Failure);
        if (fd < 0) {
            break;
        }
        if (!IsStillNamed(names, info)) {
            files.Close(fd);
        } else if (info.st_size > MaxLinkLogBytes && RotateOldLogs(names, opening.RotationFault)) {
            if (setAside >= 0) {
                files.Close(setAside);
            }
            setAside = fd;
        } else {
            opening.EndsInsideLine = EndsInsideLine(fd, info);
            file = fd;
        }
    }
    if (setAside >= 0) {
        files.Close(setAside);
    }
    if (file < 0 && opening.Failure.empty()) {
        opening.Failure = Cp1251(HeldByAnother); // set aside again and again meanwhile
    }
    Handle = file;
    return opening;
}

int TLogFile::Write(std::string_view bytes) {
    return WriteAll(CurrentFileSystem(), static_cast<int>(Handle), bytes);
}

void TLogFile::Close() {
    if (IsOpen()) {
        CurrentFileSystem().Close(static_cast<int>(std::exchange(Handle, NoHandle)));
    }
}

} // namespace dravik
