#pragma once

#include <string>

namespace dravik {

// Why no link log could be written in folder, or 0: a missing folder, a file in its place, no
// right to write there, or no room (a byte is written to a hidden file, which is then removed).
// Asked before a port opens, so that a log the user asked for is never lost without a word.
int LinkLogFolderFault(const std::string& folder);

} // namespace dravik
