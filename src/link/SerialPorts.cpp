/*
 * Holds the port list's row handling that every system shares: finding or appending a device's
 * row, adding the port map's network addresses, sorting the rows, and the texts for a row's state
 * and COM numbers. AddNetworkLines goes through PortRow, so an address mapped to several numbers
 * becomes one row that gathers each of them in rising order. OrderPorts compares only the front
 * number, so it relies on that order.
 */
#include "link/SerialPorts.h"

#include "base/Text.h"
#include "link/LineAddress.h"
#include "link/PortRows.h"

#include <algorithm>

namespace dravik {
namespace {

// A network address that cannot be read, as its model: in the model's own encoding, UTF-8.
constexpr const char* BadAddressModel = "неверный адрес";

bool ListedBefore(const TSerialPort& a, const TSerialPort& b) {
    // A row without a number gets one past LastPortNumber, so it sorts after every numbered row;
    // equal numbers fall back to the device path.
    const int32_t noNumber = LastPortNumber + 1;
    const int32_t first = a.Numbers.empty() ? noNumber : a.Numbers.front();
    const int32_t second = b.Numbers.empty() ? noNumber : b.Numbers.front();
    return first != second ? first < second : a.Device < b.Device;
}

} // namespace

TSerialPort& PortRow(std::vector<TSerialPort>& ports, const std::string& device) {
    const auto row = std::find_if(ports.begin(), ports.end(),
                                  [&](const TSerialPort& port) { return port.Device == device; });
    if (row != ports.end()) {
        return *row;
    }
    // The returned reference holds only until the vector grows again.
    ports.emplace_back().Device = device;
    return ports.back();
}

void AddNetworkLines(const TPortResolver& resolver, std::vector<TSerialPort>& ports) {
    // A resolver that tests false adds nothing; otherwise each number from 0 to LastPortNumber is
    // asked once.
    for (int32_t number = 0; resolver && number <= LastPortNumber; ++number) {
        const std::string mapped = resolver(number);
        const auto address = ParseLineAddress(mapped);
        if (!IsNetworkAddress(mapped)) {
            continue;
        }
        TSerialPort& row = PortRow(ports, mapped);
        row.Numbers.push_back(number);
        // A network address that does not parse still gets a row, with BadAddressModel as its
        // model.
        row.Model = address ? LineKindName(address->Kind) : std::string(BadAddressModel);
    }
}

void OrderPorts(std::vector<TSerialPort>& ports) {
    std::sort(ports.begin(), ports.end(), ListedBefore);
}

std::string PortStateText(const TSerialPort& port) {
    switch (port.State) {
    case TPortState::NoAccess:
        return Cp1251("нет доступа: ") + port.Why;
    case TPortState::Held:
        return Cp1251("занят: ") + port.Why;
    default:
        return Cp1251("свободен");
    }
}

std::string PortNumbersText(const TSerialPort& port) {
    if (port.Numbers.empty()) {
        return Cp1251("нет номера");
    }
    std::string text;
    for (const int32_t number : port.Numbers) {
        text += (text.empty() ? "COM" : ", COM") + std::to_string(number);
    }
    return text;
}

} // namespace dravik
