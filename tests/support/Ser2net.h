#pragma once

#include "support/TempFolder.h"

#include <cstdint>
#include <string>
#include <sys/types.h>

namespace dravik::test {

// ser2net, Debian's serial-to-network proxy, for the life of the object, serving device on a
// free loopback port: raw TCP, or telnet with RFC 2217, as a device server in front of a
// controller does. Its configuration is written here; starting is bounded by a generous deadline.
class Ser2net {
public:
    Ser2net(const std::string& device, bool rfc2217);
    ~Ser2net();
    Ser2net(const Ser2net&) = delete;
    Ser2net& operator=(const Ser2net&) = delete;

    uint16_t Port() const { return Listening; }

private:
    TTempFolder Folder;
    uint16_t Listening;
    pid_t Pid = -1;
};

} // namespace dravik::test
