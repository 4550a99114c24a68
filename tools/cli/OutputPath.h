#pragma once

#include <string>
#include <string_view>

namespace dravik::cli {

// Writes bytes through a stream an output path names (NamedStream of base/Console.h) as it is, an
// append staying an append; raises "Cannot write file "path"" with the system's reason.
void WriteThroughDescriptor(int fd, std::string_view bytes, const std::string& path);

} // namespace dravik::cli
