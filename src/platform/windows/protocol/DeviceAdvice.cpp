#include "protocol/DeviceAdvice.h"

#include "base/Text.h"
#include "platform/windows/base/ComPortName.h"

namespace dravik {

// A COM port has no path that leads elsewhere: its name is its device ("COM5" is "\\.\COM5").
std::string FinalDevice(const TAdviceHost&, const std::string& path) {
    return path.empty() ? std::string() : ComDevicePath(path);
}

// Windows refuses a second opener of a COM port with "access denied"; rights of users on a port
// are rare enough that the other program is what to look for first.
void AddAccessAdvice(const TAdviceHost&, const std::string& device,
                     std::vector<std::string>& lines) {
    if (device.empty()) {
        return;
    }
    lines.push_back(Format(Cp1251("Windows не даёт открыть порт %s: обычно он занят другой "
                                  "программой (терминалом, программой настройки адаптера, "
                                  "другим окном этой программы). Закройте её и повторите."),
                           device.c_str()));
}

// Windows does not tell which program holds a port.
void AddBusyAdvice(const TAdviceHost&, const std::string& device, std::vector<std::string>& lines) {
    lines.push_back(Format(Cp1251("Порт %s занят другой программой. Закройте её и повторите."),
                           device.c_str()));
}

TAdviceHost ThisHost() {
    return {};
}

} // namespace dravik
