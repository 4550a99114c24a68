#include "config/SettingsLock.h"

#include "base/FileSystem.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>

namespace dravik {
namespace {

const std::string LockExtension = ".lock";
constexpr mode_t LockFileMode = 0666; // the user's umask decides, as for the settings file

} // namespace

std::string SettingsLockPath(const std::string& settingsPath) {
    return settingsPath + LockExtension;
}

TSettingsLock::TSettingsLock(const std::string& settingsPath) {
    FileSystem& files = CurrentFileSystem();
    Fd = files.Open(SettingsLockPath(settingsPath).c_str(),
                    O_RDWR | O_CREAT | O_CLOEXEC | O_NOCTTY | O_NOFOLLOW, LockFileMode);
    if (Fd < 0) {
        return;
    }
    // Another save holds it only for its read, change and rename: waiting is short.
    while (files.Lock(Fd, LOCK_EX) != 0) {
        if (errno != EINTR) {
            break; // a file system without locks: saves go on as they did without one
        }
    }
}

TSettingsLock::~TSettingsLock() {
    if (Fd >= 0) {
        CurrentFileSystem().Close(Fd); // closing releases the lock
    }
}

} // namespace dravik
