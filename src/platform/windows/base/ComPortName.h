#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace dravik {

// Windows names a serial port COMn (n from 1 to 255); the device path that opens every one of
// them, COM10 and above included, is "\\.\COMn". The port map's default for COM number n
// (DefaultPortDevice, base/PortResolver.h) is that path.

// The number of a COM port name ("COM5", "com5", "\\.\COM5", "\\?\COM5"); none for any other path.
std::optional<int32_t> ComNumberOf(const std::string& path);

// The device path of a COM port name ("\\.\COM5" for each of the above); any other path as it is.
std::string ComDevicePath(const std::string& path);

} // namespace dravik
