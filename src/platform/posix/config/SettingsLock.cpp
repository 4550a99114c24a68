#include "config/SettingsLock.h"

#include "platform/posix/base/FileSystem.h"

#include <fcntl.h>
#include <sys/file.h>

namespace dravik {
namespace {

constexpr mode_t LockFileMode = 0666; // the user's umask decides, as for the settings file

} // namespace

TSettingsLock::TSettingsLock(const std::string& settingsPath) {
    FileSystem& files = CurrentFileSystem();
    const int fd = files.Open(SettingsLockPath(settingsPath).c_str(),
                              O_RDWR | O_CREAT | O_CLOEXEC | O_NOCTTY | O_NOFOLLOW, LockFileMode);
    if (fd < 0) {
        return;
    }
    Handle = fd;
    // Another save holds it only for its read, change and rename: waiting is short.
    // A file system without locks refuses: saves then go on without one.
    Uninterrupted([&] { return files.Lock(fd, LOCK_EX); });
}

TSettingsLock::~TSettingsLock() {
    if (IsHeld()) {
        CurrentFileSystem().Close(static_cast<int>(Handle)); // closing releases the lock
    }
}

} // namespace dravik
