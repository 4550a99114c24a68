#pragma once

#include "link/Line.h"

#include <memory>
#include <string>

namespace dravik {

// The line as a local serial device at path (each system's own: "/dev/ttyUSB0", "\\.\COM5"),
// opened for exclusive use with the line settings and let go as it was found.
std::unique_ptr<TLine> MakeSerialLine(const std::string& path);

} // namespace dravik
