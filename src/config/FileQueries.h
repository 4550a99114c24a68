#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace dravik {

// What the system says of paths without opening a file, each answer asked afresh.

// The characters that part the names of a path: the slash, and on Windows the backslash too.
std::string_view PathSeparators();

// The length of the root that makes path absolute, its separator included ("/"; on Windows also
// a drive's "C:/" and the "//" before a share, either slash alike), or 0 for a relative path.
size_t PathRootLength(const std::string& path);

// path as the system's own programs write it, for messages: as it is on POSIX, with "\" between
// the names on Windows.
std::string SystemStyle(const std::string& path);

// The working folder, absolute and with links resolved; "" when it cannot be named (removed).
std::string WorkingFolder();

// The running program's own file, absolute and with links resolved; "" when the system won't say.
std::string ProgramPath();

// Whether the user running the program may write the file or folder path.
bool MayWrite(const std::string& path);

// Whether something is at path, links followed. An answer other than "nothing there" (no right
// to look) counts as something: a choice must not take a path it cannot see for free.
bool PathExists(const std::string& path);

// Whether the name is taken by anything at all, a link that leads nowhere too, counted alike.
bool NameTaken(const std::string& path);

// The names in folder, in no order; none when it cannot be listed (a missing folder).
std::vector<std::string> FolderEntries(const std::string& folder);

// Removes the file path; what cannot be removed stays.
void RemoveFile(const std::string& path);

} // namespace dravik
