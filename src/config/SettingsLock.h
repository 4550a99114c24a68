#pragma once

#include <cstdint>
#include <string>

namespace dravik {

// Holds the settings file's companion lock "<settings>.lock" for the object's life, so that a
// save's read, change and rename happen as one: the safe save renames a new file over the
// settings file, so a lock on that file itself would be a lock on a file no longer there. Every
// process that saves takes it; readers need not, as the rename shows them the old file or the new
// one whole. Where the lock file cannot be made (a folder the user may not write), the save goes
// on unlocked, as it did before: the lock must not stop a save the file's rights allow.
class TSettingsLock {
public:
    explicit TSettingsLock(const std::string& settingsPath);
    ~TSettingsLock();
    TSettingsLock(const TSettingsLock&) = delete;
    TSettingsLock& operator=(const TSettingsLock&) = delete;

    bool IsHeld() const { return Handle != NoHandle; }

private:
    static constexpr intptr_t NoHandle = -1; // also what Windows calls an invalid handle
    intptr_t Handle = NoHandle;              // the system's descriptor or handle of the lock file
};

// The companion lock file's path.
std::string SettingsLockPath(const std::string& settingsPath);

} // namespace dravik
