#pragma once

#include <string>
#include <string_view>

namespace dravik::cli {

// The descriptor that an output path names when it stands for one the program already has open:
// /dev/stdout, /dev/stderr, /dev/fd/N or /proc/self/fd/N; -1 for any other path.
int NamedDescriptor(const std::string& path);

// Writes bytes through that descriptor as it is, an append staying an append; raises "Cannot
// write file "path"" with the system's reason.
void WriteThroughDescriptor(int fd, std::string_view bytes, const std::string& path);

} // namespace dravik::cli
