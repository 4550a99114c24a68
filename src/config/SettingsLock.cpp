/*
 * Names the lock by appending ".lock", so "a.ini" gives "a.ini.lock".
 */
#include "config/SettingsLock.h"

namespace dravik {
namespace {

const std::string LockExtension = ".lock";

} // namespace

std::string SettingsLockPath(const std::string& settingsPath) {
    return settingsPath + LockExtension;
}

} // namespace dravik
