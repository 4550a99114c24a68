#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace dravik {

// Maps a COM port number to the device path that stands for it. The link knows no settings: its
// owner hands it the map. An empty result means the number has no device.
using TPortResolver = std::function<std::string(int32_t portNumber)>;

// The device a COM number stands for when the port map names none, each system's own: on POSIX
// systems COM1..32 are /dev/ttyS0..31, COM33..64 /dev/ttyUSB0..31 and COM65..96 /dev/ttyACM0..31;
// on Windows COMn is \\.\COMn (1..255). Empty: the number has no device.
std::string DefaultPortDevice(int32_t portNumber);

// Every port number maps to the one device: a line named on the command line or by a test.
TPortResolver FixedDevice(std::string path);

} // namespace dravik
