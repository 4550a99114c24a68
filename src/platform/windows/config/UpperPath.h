#pragma once

#include <string>
#include <string_view>

namespace dravik {

// A path the system gave as the layers above take it: UTF-8 with "/" between the names (Win32
// takes either, SystemPath turns it back), so that the code above splits a path on one
// character on every system. A "\\?\" before it is dropped.
std::string UpperPath(std::wstring_view systemPath);

} // namespace dravik
