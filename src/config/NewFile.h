#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace dravik {

// The next name to try for a new file, "" when there is none left.
using TNextName = std::function<std::string()>;

// Creates a file in folder under a name no file had, never replacing one: the bytes are written
// and flushed to disk before the file takes a name, and the name is the first of those next gives
// that is still free at that moment, so that two processes never take the same one. Gives the
// name taken; raises the file message ("Cannot create file ...", "Cannot write file ...") with
// the full path otherwise, leaving nothing behind.
std::string CreateNewFile(const std::string& folder, std::string_view bytes, const TNextName& next);

} // namespace dravik
