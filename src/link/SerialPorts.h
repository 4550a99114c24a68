#pragma once

#include "base/PortResolver.h"

#include <cstdint>
#include <string>
#include <vector>

namespace dravik {

enum class TPortState { Free, NoAccess, Held };

// One serial device present on the machine, as the connection dialog and `dravik_cli ports`
// show it. Why is Windows-1251, as every message; the names, the maker and the model are the
// system's text as it gives them (UTF-8), and the edges print them as they are.
struct TSerialPort {
    std::string Device; // the device a name finally leads to: "/dev/ttyUSB0", "\\.\COM5"
    std::string ById;   // its stable name under /dev/serial/by-id, if it has one
    std::string Maker;  // the adapter's maker and model, as the system knows them
    std::string Model;
    std::vector<int32_t> Numbers; // the COM numbers the port map gives it, lowest first
    TPortState State = TPortState::Free;
    std::string Why; // what stops its use, when it is not free
};

// The serial devices present on the machine, then the port map's network addresses (Device the
// address, Model its kind, the state not looked at); rows with a COM number come first, by
// number. Where the devices come from is the system's own: on POSIX systems the tree under root
// ("/" but for tests: a tree with dev, sys and proc), on Windows the system's list of COM ports
// (root is not used there).
std::vector<TSerialPort> ListSerialPorts(const TPortResolver& resolver,
                                         const std::string& root = "/");

// "свободен", "нет доступа: ...", "занят: ...".
std::string PortStateText(const TSerialPort& port);

// "COM3", "COM3, COM35", or "нет номера".
std::string PortNumbersText(const TSerialPort& port);

} // namespace dravik
