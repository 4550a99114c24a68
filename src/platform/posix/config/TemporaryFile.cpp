#include "platform/posix/config/TemporaryFile.h"

#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstddef>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>

namespace dravik {
namespace {

constexpr int TemporaryNameAttempts = 100;
constexpr mode_t NewFileMode = 0666; // narrowed by the umask, as for any new file
constexpr mode_t PrivateMode = 0600; // only the saver may open what is not yet in place
constexpr const char* Here = ".";
constexpr std::string_view Suffix = ".tmp";
constexpr size_t EntriesBytes = 32768;
constexpr const char* OwnDescriptors = "/proc/self/fd/";
constexpr uid_t Root = 0;
constexpr size_t MaxProcessDigits = 9; // pids stay below 2^22

// The start of name, cut to at most length bytes and never inside a UTF-8 character.
std::string Stem(const std::string& name, size_t length) {
    if (name.size() <= length) {
        return name;
    }
    while (length > 0 && (static_cast<unsigned char>(name[length]) & 0xC0) == 0x80) {
        --length;
    }
    return name.substr(0, length);
}

// ".<target>.<pid>.<n>.tmp", the target's name cut so that the whole stays within NAME_MAX.
std::string NameWithSuffix(const std::string& target, const std::string& suffix) {
    const size_t room = NAME_MAX - 1 - suffix.size(); // 1: the leading "."
    return "." + Stem(target, room) + suffix;
}

// A hidden name beside the target, unique within the process and across processes.
std::string TemporaryName(const std::string& target) {
    static std::atomic<unsigned> counter{0};
    return NameWithSuffix(target, "." + std::to_string(::getpid()) + "." +
                                      std::to_string(counter++) + std::string(Suffix));
}

bool IsNumber(std::string_view text) {
    return !text.empty() && text.find_first_not_of("0123456789") == std::string_view::npos;
}

// The process that named entry as a temporary file of target, or 0 when it is none.
pid_t TemporaryOwner(const std::string& entry, const std::string& target) {
    if (entry.size() <= Suffix.size() || !entry.ends_with(Suffix)) {
        return 0;
    }
    const size_t end = entry.size() - Suffix.size();
    const size_t counterDot = entry.rfind('.', end - 1);
    const size_t processDot = counterDot == std::string::npos || counterDot == 0
                                  ? counterDot
                                  : entry.rfind('.', counterDot - 1);
    if (processDot == std::string::npos || counterDot == 0 ||
        !IsNumber(std::string_view(entry).substr(counterDot + 1, end - counterDot - 1))) {
        return 0;
    }
    const std::string process = entry.substr(processDot + 1, counterDot - processDot - 1);
    if (!IsNumber(process) || process.size() > MaxProcessDigits ||
        entry != NameWithSuffix(target, entry.substr(processDot))) {
        return 0;
    }
    return static_cast<pid_t>(std::stol(process));
}

bool Runs(pid_t process) {
    return CurrentFileSystem().Signal(process, 0) == 0 || errno != ESRCH;
}

// Only our own regular files go, never what another user or a link stands for.
void RemoveIfStale(int folder, const std::string& entry, const std::string& target) {
    FileSystem& files = CurrentFileSystem();
    const pid_t process = TemporaryOwner(entry, target);
    struct stat info {};
    if (process <= 0 || Runs(process) ||
        files.StatAt(folder, entry.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0 ||
        !S_ISREG(info.st_mode) || info.st_uid != files.EffectiveUser()) {
        return;
    }
    files.UnlinkAt(folder, entry.c_str(), 0);
}

int CreateNamed(int folder, const std::string& target, TTemporaryFile& file) {
    for (int attempt = 0; attempt < TemporaryNameAttempts; ++attempt) {
        const std::string name = TemporaryName(target);
        const int fd = Uninterrupted([&] {
            return CurrentFileSystem().OpenAt(
                folder, name.c_str(),
                O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY, PrivateMode);
        });
        if (fd >= 0) {
            file.File.Reset(fd);
            file.Name = name;
            return 0;
        }
        if (errno != EEXIST) {
            return errno;
        }
    }
    return EEXIST;
}

// Links an unnamed file in under name: root may name the descriptor itself, anyone else its
// entry in /proc.
int LinkUnder(int folder, const std::string& name, const TTemporaryFile& file) {
    FileSystem& files = CurrentFileSystem();
    if (files.EffectiveUser() == Root) {
        return files.LinkAt(file.File.Get(), "", folder, name.c_str(), AT_EMPTY_PATH);
    }
    const std::string own = OwnDescriptors + std::to_string(file.File.Get());
    return files.LinkAt(AT_FDCWD, own.c_str(), folder, name.c_str(), AT_SYMLINK_FOLLOW);
}

int LinkUnderTemporaryName(int folder, const std::string& target, TTemporaryFile& file) {
    for (int attempt = 0; attempt < TemporaryNameAttempts; ++attempt) {
        const std::string name = TemporaryName(target);
        if (LinkUnder(folder, name, file) == 0) {
            file.Name = name;
            return 0;
        }
        if (errno != EEXIST) {
            return errno;
        }
    }
    return EEXIST;
}

// A new file linked straight in whose close fails is taken out again, as it never was complete.
int CloseLinkedIn(int folder, const std::string& target, TTemporaryFile& file) {
    if (file.File.Close() == 0) {
        return 0;
    }
    const int error = errno;
    CurrentFileSystem().UnlinkAt(folder, target.c_str(), 0);
    return error;
}

// Puts the named file name in under target, never over a file there: a hard link, then the
// name let go; on a file system without hard links (vfat, exFAT) a rename that never replaces a
// file, as exclusive as the link. Gives 0 or the errno.
int LinkOrMoveIn(int folder, const std::string& target, const std::string& name) {
    FileSystem& files = CurrentFileSystem();
    if (files.LinkAt(folder, name.c_str(), folder, target.c_str(), 0) == 0) {
        files.UnlinkAt(folder, name.c_str(), 0);
        return 0;
    }
    if (errno != EPERM && errno != EOPNOTSUPP) {
        return errno;
    }
    return files.RenameAtNoReplace(folder, name.c_str(), folder, target.c_str()) == 0 ? 0 : errno;
}

} // namespace

int CreateTemporary(int folder, const std::string& target, bool forNew, TTemporaryFile& file) {
    const int fd = Uninterrupted([&] {
        return CurrentFileSystem().OpenAt(folder, Here, O_TMPFILE | O_WRONLY | O_CLOEXEC,
                                          forNew ? NewFileMode : PrivateMode);
    });
    if (fd >= 0) {
        file.File.Reset(fd);
        file.Unnamed = true;
        return 0;
    }
    // Without O_TMPFILE the kernel or the file system says one of these.
    if (errno != EOPNOTSUPP && errno != EISDIR) {
        return errno;
    }
    return CreateNamed(folder, target, file);
}

int PutInPlace(int folder, const std::string& target, bool replacing, TTemporaryFile& file) {
    if (file.Unnamed && !replacing) {
        if (LinkUnder(folder, target, file) == 0) {
            return CloseLinkedIn(folder, target, file);
        }
        if (errno != EEXIST) {
            return errno;
        }
    }
    if (file.Unnamed) {
        if (const int error = LinkUnderTemporaryName(folder, target, file); error != 0) {
            return error;
        }
    }
    if (file.File.Close() != 0) {
        return errno;
    }
    if (CurrentFileSystem().RenameAt(folder, file.Name.c_str(), folder, target.c_str()) != 0) {
        return errno;
    }
    file.Name.clear();
    return 0;
}

int LinkInPlace(int folder, const std::string& target, TTemporaryFile& file) {
    if (file.Unnamed) {
        return LinkUnder(folder, target, file) == 0 ? CloseLinkedIn(folder, target, file) : errno;
    }
    if (const int error = LinkOrMoveIn(folder, target, file.Name); error != 0) {
        return error;
    }
    file.Name.clear();
    return CloseLinkedIn(folder, target, file);
}

void DiscardTemporary(int folder, TTemporaryFile& file) {
    file.File.Reset();
    if (!file.Name.empty()) {
        CurrentFileSystem().UnlinkAt(folder, file.Name.c_str(), 0);
        file.Name.clear();
    }
}

void RemoveStaleTemporaries(int folder, const std::string& target) {
    FileSystem& files = CurrentFileSystem();
    const TDescriptor listed(files.OpenAt(folder, Here, O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0));
    if (!listed.IsOpen()) {
        return; // a folder that may be walked but not read: nothing is known to be ours
    }
    alignas(dirent64) char entries[EntriesBytes];
    for (ssize_t got; (got = Uninterrupted([&] {
                           return files.ReadEntries(listed.Get(), entries, sizeof entries);
                       })) > 0;) {
        for (size_t at = 0; at < static_cast<size_t>(got);) {
            unsigned short length = 0;
            std::memcpy(&length, entries + at + offsetof(dirent64, d_reclen), sizeof length);
            if (length == 0) {
                return;
            }
            RemoveIfStale(folder, entries + at + offsetof(dirent64, d_name), target);
            at += length;
        }
    }
}

} // namespace dravik
