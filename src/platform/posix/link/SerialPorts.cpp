#include "link/SerialPorts.h"

#include "base/Text.h"
#include "link/PortRows.h"
#include "platform/posix/base/FileSystem.h"
#include "platform/posix/link/DeviceAccess.h"
#include "platform/posix/link/DeviceHolders.h"

#include <algorithm>
#include <array>
#include <filesystem>
#include <fstream>
#include <string_view>
#include <sys/stat.h>

namespace dravik {
namespace {

namespace fs = std::filesystem;

// The kernel's names of serial lines: one of these and a number.
constexpr std::array<std::string_view, 3> DeviceStems{"ttyS", "ttyUSB", "ttyACM"};
constexpr const char* UartPrefix = "ttyS";
constexpr const char* ByIdFolder = "/dev/serial/by-id";
constexpr const char* TtyClassFolder = "/sys/class/tty/";
constexpr const char* SysFolder = "/sys";
constexpr const char* UsbDeviceMark = "idVendor"; // a file only a USB device's folder has

// Paths as the machine names them, and where they are under the root being read.
class TRoot {
public:
    explicit TRoot(const std::string& root) : Prefix(root == "/" ? std::string() : root) {
        while (Prefix.ends_with('/')) {
            Prefix.pop_back();
        }
    }
    fs::path Under(const std::string& path) const { return Prefix + path; }
    // The final file a name under the root leads to, named as the machine names it; empty when
    // there is none.
    std::string Final(const std::string& path) const {
        std::error_code error;
        const std::string real = fs::canonical(Under(path), error).string();
        if (error || !real.starts_with(Prefix)) {
            return {};
        }
        return real.substr(Prefix.size());
    }

private:
    std::string Prefix;
};

std::string FirstLine(const fs::path& file) {
    std::ifstream in(file);
    std::string line;
    std::getline(in, line);
    return line;
}

// The kernel keeps a ttyS node for every possible UART; type 0, or none, means none is there.
bool HasUart(const TRoot& root, const std::string& name) {
    const std::string type = FirstLine(root.Under(TtyClassFolder + name + "/type"));
    return !type.empty() && type != "0";
}

// Whether a device file stands for a line: any but a ttyS without a UART. The fixed port map names
// all 32 ttyS nodes, and the kernel makes them whether or not there is a UART behind.
bool IsLine(const TRoot& root, const std::string& device) {
    const std::string name = fs::path(device).filename().string();
    return !device.starts_with("/dev/" + std::string(UartPrefix)) || HasUart(root, name);
}

// Told by hand: a regular expression here was compiled at every start of every program, a
// third of a short command's work, though only the port list uses it.
bool IsDeviceName(std::string_view name) {
    for (const std::string_view stem : DeviceStems) {
        if (name.starts_with(stem)) {
            const std::string_view number = name.substr(stem.size());
            return !number.empty() && std::all_of(number.begin(), number.end(),
                                                  [](char c) { return c >= '0' && c <= '9'; });
        }
    }
    return false;
}

void AddKernelDevices(const TRoot& root, std::vector<TSerialPort>& ports) {
    std::error_code error;
    for (const fs::directory_entry& entry : fs::directory_iterator(root.Under("/dev"), error)) {
        const std::string name = entry.path().filename().string();
        if (!entry.is_directory() && IsDeviceName(name) && IsLine(root, "/dev/" + name)) {
            PortRow(ports, "/dev/" + name);
        }
    }
}

void AddByIdNames(const TRoot& root, std::vector<TSerialPort>& ports) {
    std::error_code error;
    for (const fs::directory_entry& entry : fs::directory_iterator(root.Under(ByIdFolder), error)) {
        const std::string name = std::string(ByIdFolder) + "/" + entry.path().filename().string();
        const std::string device = root.Final(name);
        if (!device.empty()) {
            PortRow(ports, device).ById = name;
        }
    }
}

void AddMappedDevices(const TRoot& root, const TPortResolver& resolver,
                      std::vector<TSerialPort>& ports) {
    for (int32_t number = 0; resolver && number <= LastPortNumber; ++number) {
        const std::string mapped = resolver(number);
        const std::string device = mapped.empty() ? std::string() : root.Final(mapped);
        if (!device.empty() && IsLine(root, device)) {
            PortRow(ports, device).Numbers.push_back(number);
        }
    }
}

// The USB device a tty belongs to is the nearest folder above it that has a vendor id.
void AddMakerAndModel(const TRoot& root, TSerialPort& port) {
    std::error_code error;
    const std::string name = fs::path(port.Device).filename().string();
    fs::path folder = fs::canonical(root.Under(TtyClassFolder + name + "/device"), error);
    const fs::path top = root.Under(SysFolder);
    for (; !error && folder.string().starts_with(top.string()) && folder != top;
         folder = folder.parent_path()) {
        if (fs::exists(folder / UsbDeviceMark)) {
            port.Maker = FirstLine(folder / "manufacturer");
            port.Model = FirstLine(folder / "product");
            if (port.Maker.empty() && port.Model.empty()) {
                port.Model =
                    FirstLine(folder / UsbDeviceMark) + ":" + FirstLine(folder / "idProduct");
            }
            return;
        }
    }
}

void AddState(const TRoot& root, const TDeviceHolders& holders, TSerialPort& port) {
    struct stat info {};
    FileSystem& files = CurrentFileSystem();
    if (files.StatPath(root.Under(port.Device).c_str(), &info) == 0) {
        port.Why = AccessProblem(info, files.EffectiveUser(), OwnGroups());
        if (!port.Why.empty()) {
            port.State = TPortState::NoAccess;
            return;
        }
    }
    const std::vector<TDeviceHolder> others = holders.Of(port.Device);
    if (!others.empty()) {
        port.State = TPortState::Held;
        port.Why = Format("%s (pid %d)", others.front().Program.c_str(), others.front().Pid);
    }
}

} // namespace

std::vector<TSerialPort> ListSerialPorts(const TPortResolver& resolver, const std::string& root) {
    const TRoot tree(root);
    std::vector<TSerialPort> ports;
    AddKernelDevices(tree, ports);
    AddByIdNames(tree, ports);
    AddMappedDevices(tree, resolver, ports);
    const TDeviceHolders holders(tree.Under("/proc").string());
    for (TSerialPort& port : ports) {
        AddMakerAndModel(tree, port);
        AddState(tree, holders, port);
    }
    AddNetworkLines(resolver, ports);
    OrderPorts(ports);
    return ports;
}

} // namespace dravik
