/*
 * Describes a COM port in one line for the connection dialog. The resolver maps the port number to
 * a device path or a network address. A network address is only parsed and named with its kind,
 * never connected to. A device path is stat'ed and judged by AccessProblem against the given user
 * and groups, giving a TDeviceState. The text of that state, with the access problem where there
 * is one, follows the path.
 */
#include "ui/SerialDevices.h"

#include "link/LineAddress.h"
#include "link/SerialPorts.h"
#include "ui/UiText.h"

#include <cstdint>
#include <optional>
#include <sys/stat.h>

namespace dravik::ui {
namespace {

// The stat of a device, or none when there is no such file.
std::optional<struct stat> StatOf(const QString& devicePath) {
    struct stat info {};
    // The path is passed in the local 8-bit encoding; any failing stat, not only a missing file,
    // yields none and so reads as Missing.
    if (::stat(devicePath.toLocal8Bit().constData(), &info) != 0) {
        return std::nullopt;
    }
    return info;
}

QString StateText(TDeviceState state, const std::string& why) {
    switch (state) {
    case TDeviceState::Present:
        return QStringLiteral("есть");
    case TDeviceState::Missing:
        return QStringLiteral("нет такого устройства");
    case TDeviceState::NoPermission:
        // The reason from AccessProblem follows the colon, e.g. the group to join.
        return QStringLiteral("нет доступа: ") + FromCp1251(why);
    default:
        // NotMapped gets no text here; DescribePort returns its own line before reaching this.
        return {};
    }
}

// A network line's state is not looked at: that would mean connecting («Проверить» does).
QString DescribeNetworkLine(const QString& address) {
    const std::optional<TLineAddress> parsed = ParseLineAddress(address.toStdString());
    if (!parsed) {
        return QStringLiteral("%1: неверный адрес").arg(address);
    }
    return QStringLiteral("%1: сетевая линия %2")
        .arg(address, QString::fromLatin1(LineKindName(parsed->Kind)));
}

} // namespace

TDeviceState DeviceStateOf(const QString& devicePath, uid_t user,
                           const std::vector<gid_t>& groups) {
    // An empty path stands for a port the resolver maps to nothing.
    if (devicePath.isEmpty()) {
        return TDeviceState::NotMapped;
    }
    const std::optional<struct stat> device = StatOf(devicePath);
    if (!device) {
        return TDeviceState::Missing;
    }
    // An empty text from AccessProblem means nothing stands in the way of opening the device.
    return AccessProblem(*device, user, groups).empty() ? TDeviceState::Present
                                                        : TDeviceState::NoPermission;
}

QString DescribePort(int32_t portNumber, const TPortResolver& resolver, uid_t user,
                     const std::vector<gid_t>& groups) {
    // Without a resolver the device is empty, which DeviceStateOf reads as NotMapped.
    const QString device = resolver ? QString::fromStdString(resolver(portNumber)) : QString();
    if (IsNetworkAddress(device.toStdString())) {
        return DescribeNetworkLine(device);
    }
    const TDeviceState state = DeviceStateOf(device, user, groups);
    if (state == TDeviceState::NotMapped) {
        return QStringLiteral("COM%1 не связан с устройством").arg(portNumber);
    }
    const std::optional<struct stat> info =
        state == TDeviceState::NoPermission ? StatOf(device) : std::nullopt;
    const std::string why = info ? AccessProblem(*info, user, groups) : std::string();
    // A present device reads, e.g., "/dev/ttyS0: есть".
    return QStringLiteral("%1: %2").arg(device, StateText(state, why));
}

} // namespace dravik::ui
