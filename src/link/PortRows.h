#pragma once

#include "base/PortResolver.h"
#include "link/SerialPorts.h"

#include <cstdint>
#include <string>
#include <vector>

namespace dravik {

// The parts of the port list that every system's ListSerialPorts shares.

// The highest COM number the port map may give.
constexpr int32_t LastPortNumber = UINT8_MAX;

// The row of a device, added at the end when there is none yet.
TSerialPort& PortRow(std::vector<TSerialPort>& ports, const std::string& device);

// The port map's network lines, one row per address with its numbers: the device list shows
// them, `ports` lists them and the search probes them with the serial devices. Their state is
// not looked at: that would mean connecting, which the probe does.
void AddNetworkLines(const TPortResolver& resolver, std::vector<TSerialPort>& ports);

// Rows with a COM number first, by their lowest number, then by device.
void OrderPorts(std::vector<TSerialPort>& ports);

} // namespace dravik
