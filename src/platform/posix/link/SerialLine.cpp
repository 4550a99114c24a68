#include "platform/posix/link/SerialLine.h"

#include "link/SerialLine.h"
#include "platform/posix/base/FileSystem.h"
#include "platform/posix/link/DeviceHolders.h"
#include "platform/posix/link/LineSettings.h"
#include "platform/posix/link/SerialDevice.h"
#include "platform/posix/link/SerialIo.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>

namespace dravik {
namespace {

constexpr const char* ProcessTable = "/proc";
constexpr size_t QueuedChunk = 256; // bytes a discard reads from the driver at a time

// EBUSY when another program has the terminal open, with or without a lock of its own: it would
// take the controller's answers. Looked at once the open has shown the device to be a terminal
// (many programs hold /dev/null) and before its settings are changed.
int HeldElsewhere(const std::string& path) {
    char real[PATH_MAX] = {};
    if (CurrentFileSystem().ResolvePath(path.c_str(), real) == nullptr) {
        return 0;
    }
    return TDeviceHolders(ProcessTable).Of(real).empty() ? 0 : EBUSY;
}

} // namespace

std::unique_ptr<TLine> MakeSerialLine(const std::string& path) {
    return std::make_unique<TSerialLine>(path);
}

TSerialLine::TSerialLine(std::string path) : Path(std::move(path)) {
}

TSerialLine::~TSerialLine() {
    Close();
}

int TSerialLine::Open(const TDcb& dcb, const TCancellation* cancellation, TWireBytes&,
                      TWireBytes&) {
    SerialDevice& device = CurrentSerialDevice();
    SendLimit = {.Baud = dcb.BaudRate, .Cancellation = cancellation};
    int fd = -1;
    int error = OpenExclusive(device, Path, fd);
    SavedSettings.reset();
    if (error == 0) {
        // A terminal whose settings cannot be read cannot be set either: the open fails here.
        termios found{};
        if (device.GetAttributes(fd, &found) != 0) {
            error = errno;
        } else {
            SavedSettings = found;
            error = HeldElsewhere(Path);
        }
        if (error == 0) {
            error = ApplyLineSettings(device, fd, dcb);
        }
    }
    if (error == 0) {
        error = DiscardInput(device, fd);
    }
    if (error != 0) {
        if (fd >= 0) {
            ReleaseDevice(device, fd, SavedSettings ? &*SavedSettings : nullptr);
        }
        return error;
    }
    Handle = fd;
    return 0;
}

void TSerialLine::Close() {
    if (Handle >= 0) {
        ReleaseDevice(CurrentSerialDevice(), Handle, SavedSettings ? &*SavedSettings : nullptr);
        Handle = -1;
    }
}

// A device that said it was readable and gave nothing has not hung up (ReadRequest looked): its
// bytes went to another reader. One that holds it now is named by the busy failure; without one
// the bytes were only late, and the read goes on.
int TSerialLine::Read(uint8_t* buffer, size_t count, size_t& transferred, TWireBytes& wire,
                      int waitMs) {
    int error = ReadRequest(CurrentSerialDevice(), Handle, buffer, count, transferred, waitMs);
    if (error == EAGAIN) {
        error = HeldElsewhere(Path);
    }
    wire.append(reinterpret_cast<const char*>(buffer), transferred);
    return error;
}

int TSerialLine::Write(const uint8_t* frame, size_t count, TWireBytes& wire) {
    const int error = WriteAll(CurrentSerialDevice(), Handle, frame, count, SendLimit);
    if (error == 0) {
        wire.append(reinterpret_cast<const char*>(frame), count);
    }
    return error;
}

int TSerialLine::Drain() {
    return DrainOutput(CurrentSerialDevice(), Handle, SendLimit);
}

// What the driver holds is read without waiting before the discard, so that no byte that came
// is dropped unseen; at most DiscardReadBytes, since a line that streams would never let the
// reading end. A failure of that reading is left to the next read or write to report.
int TSerialLine::Discard(TWireBytes&, TWireBytes& wire) {
    if (Handle < 0) {
        return 0;
    }
    SerialDevice& device = CurrentSerialDevice();
    std::array<uint8_t, QueuedChunk> bytes{};
    size_t got = 0;
    for (size_t taken = 0; taken < DiscardReadBytes; taken += got) {
        const size_t chunk = std::min(bytes.size(), DiscardReadBytes - taken);
        if (ReadRequest(device, Handle, bytes.data(), chunk, got, 0) != 0 || got == 0) {
            break;
        }
        wire.append(reinterpret_cast<const char*>(bytes.data()), got);
    }
    return DiscardInput(device, Handle);
}

} // namespace dravik
