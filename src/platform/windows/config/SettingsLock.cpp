#include "config/SettingsLock.h"

#include "platform/windows/base/WideText.h"
#include "platform/windows/base/Win32Files.h"

namespace dravik {

// The lock is a byte range lock on the lock file's first byte: locks beyond a file's end are
// allowed, and no program ever reads the empty file, so that it blocks nothing else.
TSettingsLock::TSettingsLock(const std::string& settingsPath) {
    Win32Files& files = CurrentWin32Files();
    const std::wstring path = SystemPath(SettingsLockPath(settingsPath));
    const HANDLE file = files.Create(path.c_str(), GENERIC_READ | GENERIC_WRITE,
                                     FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                     OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL);
    if (file == INVALID_HANDLE_VALUE) {
        return;
    }
    Handle = reinterpret_cast<intptr_t>(file);
    // Another save holds it only for its read, change and rename: waiting is short.
    // A file system without locks refuses: saves then go on without one.
    OVERLAPPED first{};
    files.Lock(file, LOCKFILE_EXCLUSIVE_LOCK, &first);
}

TSettingsLock::~TSettingsLock() {
    if (IsHeld()) {
        CurrentWin32Files().Close(reinterpret_cast<HANDLE>(Handle)); // closing releases the lock
    }
}

} // namespace dravik
