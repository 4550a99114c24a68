#include "config/SettingsLock.h"

#include "base/FileSystem.h"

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
    // A file system without locks refuses: saves then go on without one.
    Uninterrupted([&] { return files.Lock(Fd, LOCK_EX); });
}

TSettingsLock::~TSettingsLock() {
    if (Fd >= 0) {
        CurrentFileSystem().Close(Fd); // closing releases the lock
    }
}

} // namespace dravik
