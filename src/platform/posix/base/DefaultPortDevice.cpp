#include "base/PortResolver.h"

namespace dravik {
namespace {

struct TPortRange {
    int32_t First; // the COM number of the range's device 0
    const char* DevicePrefix;
};

constexpr int32_t PortsPerRange = 32;
constexpr TPortRange PortRanges[] = {
    {1, "/dev/ttyS"},
    {33, "/dev/ttyUSB"}, // USB serial adapters
    {65, "/dev/ttyACM"}, // USB modem-class devices
};

} // namespace

std::string DefaultPortDevice(int32_t portNumber) {
    for (const TPortRange& range : PortRanges) {
        if (portNumber >= range.First && portNumber - range.First < PortsPerRange) {
            return range.DevicePrefix + std::to_string(portNumber - range.First);
        }
    }
    return {};
}

} // namespace dravik
