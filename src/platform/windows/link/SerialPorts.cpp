#include "link/SerialPorts.h"

#include "base/Text.h"
#include "link/LineErrors.h"
#include "link/PortRows.h"
#include "platform/windows/base/ComPortName.h"
#include "platform/windows/base/WideText.h"
#include "platform/windows/base/WindowsError.h"
#include "platform/windows/link/SerialDevice.h"

#include <map>
#include <optional>
// windows.h first, the device set-up after it; initguid.h makes devguid.h define the class's GUID
// in this file, since no MinGW library holds it.
// clang-format off
#include <windows.h>
#include <initguid.h>
#include <devguid.h>
#include <setupapi.h>
// clang-format on

namespace dravik {
namespace {

// The system's list of COM ports: a value per port, its data the port's name ("COM5").
constexpr const wchar_t* SerialCommKey = L"HARDWARE\\DEVICEMAP\\SERIALCOMM";
// The value of a port's device key that holds its name.
constexpr const wchar_t* PortNameValue = L"PortName";
constexpr DWORD LongestName = 256; // characters of a value's name or a port's name
// The enumerator of the Bluetooth bus: its COM ports (serial port profile) connect to the radio
// device when they are opened.
constexpr const char* BluetoothEnumerator = "BTHENUM";

struct TPortNames {
    std::string Maker; // the driver's maker ("wch.cn", "FTDI")
    std::string Model; // the device's friendly name ("USB-SERIAL CH340 (COM5)")
    bool Bluetooth = false;
};

// A string value of a key, or none.
std::optional<std::wstring> StringValue(HKEY key, const wchar_t* name) {
    std::wstring text(LongestName, L'\0');
    auto size = static_cast<DWORD>(text.size() * sizeof(wchar_t));
    DWORD type = 0;
    if (::RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(text.data()),
                           &size) != ERROR_SUCCESS ||
        type != REG_SZ) {
        return std::nullopt;
    }
    text.resize(size / sizeof(wchar_t));
    while (!text.empty() && text.back() == L'\0') {
        text.pop_back();
    }
    return text;
}

// The names of the COM ports present, as the system lists them.
std::vector<std::string> PresentPortNames() {
    std::vector<std::string> names;
    HKEY key = nullptr;
    if (::RegOpenKeyExW(HKEY_LOCAL_MACHINE, SerialCommKey, 0, KEY_READ, &key) != ERROR_SUCCESS) {
        return names; // no port was ever there: the key is made with the first
    }
    for (DWORD index = 0;; ++index) {
        std::wstring value(LongestName, L'\0');
        std::wstring data(LongestName, L'\0');
        DWORD valueSize = LongestName;
        auto dataSize = static_cast<DWORD>(data.size() * sizeof(wchar_t));
        DWORD type = 0;
        const LSTATUS status = ::RegEnumValueW(key, index, value.data(), &valueSize, nullptr, &type,
                                               reinterpret_cast<BYTE*>(data.data()), &dataSize);
        if (status == ERROR_NO_MORE_ITEMS) {
            break;
        }
        if (status != ERROR_SUCCESS || type != REG_SZ) {
            continue;
        }
        data.resize(dataSize / sizeof(wchar_t));
        while (!data.empty() && data.back() == L'\0') {
            data.pop_back();
        }
        names.push_back(WideToUtf8(data));
    }
    ::RegCloseKey(key);
    return names;
}

std::optional<std::string> DeviceText(HDEVINFO devices, SP_DEVINFO_DATA& device, DWORD property) {
    std::wstring text(LongestName, L'\0');
    DWORD type = 0;
    if (!::SetupDiGetDeviceRegistryPropertyW(
            devices, &device, property, &type, reinterpret_cast<BYTE*>(text.data()),
            static_cast<DWORD>(text.size() * sizeof(wchar_t)), nullptr) ||
        type != REG_SZ) {
        return std::nullopt;
    }
    return WideToUtf8(text.c_str());
}

// The maker and friendly name of every port the device set-up knows, by the port's device path.
// A port it does not know (Wine's, a virtual driver's) has none.
std::map<std::string, TPortNames> PortNamesByDevice() {
    std::map<std::string, TPortNames> names;
    const HDEVINFO devices =
        ::SetupDiGetClassDevsW(&GUID_DEVCLASS_PORTS, nullptr, nullptr, DIGCF_PRESENT);
    if (devices == INVALID_HANDLE_VALUE) {
        return names;
    }
    SP_DEVINFO_DATA device{};
    device.cbSize = sizeof device;
    for (DWORD index = 0; ::SetupDiEnumDeviceInfo(devices, index, &device); ++index) {
        const HKEY key =
            ::SetupDiOpenDevRegKey(devices, &device, DICS_FLAG_GLOBAL, 0, DIREG_DEV, KEY_READ);
        if (key == INVALID_HANDLE_VALUE) {
            continue;
        }
        const std::optional<std::wstring> port = StringValue(key, PortNameValue);
        ::RegCloseKey(key);
        if (!port) {
            continue;
        }
        TPortNames& entry = names[ComDevicePath(WideToUtf8(*port))];
        entry.Maker = DeviceText(devices, device, SPDRP_MFG).value_or("");
        entry.Model = DeviceText(devices, device, SPDRP_FRIENDLYNAME).value_or("");
        entry.Bluetooth = DeviceText(devices, device, SPDRP_ENUMERATOR_NAME) == BluetoothEnumerator;
    }
    ::SetupDiDestroyDeviceInfoList(devices);
    return names;
}

void AddMappedNumbers(const TPortResolver& resolver, std::vector<TSerialPort>& ports) {
    for (int32_t number = 0; resolver && number <= LastPortNumber; ++number) {
        const std::string device = ComDevicePath(resolver(number));
        for (TSerialPort& port : ports) {
            if (port.Device == device) {
                port.Numbers.push_back(number);
            }
        }
    }
}

// A port is held when it cannot be had for exclusive use: Windows refuses a second opener of a
// COM port with "access denied", a shared open with a sharing violation.
void AddState(TSerialPort& port) {
    SerialDevice& device = CurrentSerialDevice();
    const HANDLE opened = device.Open(Utf8ToWide(port.Device).c_str());
    if (opened != INVALID_HANDLE_VALUE) {
        device.Close(opened);
        return;
    }
    const DWORD error = GetLastError();
    if (error == ERROR_ACCESS_DENIED || error == ERROR_SHARING_VIOLATION) {
        port.State = TPortState::Held;
        port.Why = Cp1251("другой программой");
        return;
    }
    port.State = TPortState::NoAccess;
    port.Why = LineErrorText(ErrnoOf(error));
}

} // namespace

std::vector<TSerialPort> ListSerialPorts(const TPortResolver& resolver, const std::string&) {
    std::vector<TSerialPort> ports;
    for (const std::string& name : PresentPortNames()) {
        PortRow(ports, ComDevicePath(name));
    }
    const std::map<std::string, TPortNames> names = PortNamesByDevice();
    for (TSerialPort& port : ports) {
        const auto found = names.find(port.Device);
        if (found != names.end()) {
            port.Maker = found->second.Maker;
            port.Model = found->second.Model;
        }
        // A Bluetooth port's open tries to connect, for seconds when the device is away: its
        // state is not looked at, as a network line's is not, and the probe opens it itself.
        if (found == names.end() || !found->second.Bluetooth) {
            AddState(port);
        }
    }
    AddMappedNumbers(resolver, ports);
    AddNetworkLines(resolver, ports);
    OrderPorts(ports);
    return ports;
}

} // namespace dravik
