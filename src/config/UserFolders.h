#pragma once

#include <cstdint>
#include <string>

namespace dravik {

// The folders where the programs keep a user's files when the program's own folder is not theirs:
// one folder "dravik_conf" under the system's folder for them (the XDG base directories; on
// Windows the roaming and the local application data).

// $XDG_CONFIG_HOME/dravik_conf, or ~/.config/dravik_conf when the variable is unset, empty or
// relative; on Windows %APPDATA%/dravik_conf.
std::string UserConfigFolder();

// $XDG_STATE_HOME/dravik_conf, or ~/.local/state/dravik_conf likewise; on Windows
// %LOCALAPPDATA%/dravik_conf.
std::string UserStateFolder();

// The settings file to read and save: `beside` (the file next to the program) when it may be
// written, or does not exist and its folder may be written; otherwise dravik_conf.ini in
// UserConfigFolder(), which is created when missing so that the first save can succeed.
std::string ChooseSettingsFile(const std::string& beside);

// The folder for the link logs, "" meaning the current directory: that is where a program started
// from a terminal logs, as long as it may write there. A program started from the menu, or from a
// current directory it cannot write, logs to UserStateFolder(), created when missing.
std::string ChooseLogFolder(bool fromMenu);

// The base directory rules ask for folders of the user alone (the permission bits of a POSIX
// system; a Windows folder takes what its parent's ACL hands down).
constexpr uint32_t UserFolderMode = 0700;

// Creates path and every missing folder above it with mode; false with errno when one fails. When
// root makes them under the home of another user, the folders made are given to that user.
bool MakeFolders(const std::string& path, uint32_t mode);

} // namespace dravik
