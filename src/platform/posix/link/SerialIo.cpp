#include "platform/posix/link/SerialIo.h"

#include "base/Clock.h"
#include "base/Uninterrupted.h"
#include "link/LineErrors.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/ioctl.h>

namespace dravik {
namespace {

constexpr int OpenFlags = O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC;
constexpr short LineGone = POLLERR | POLLHUP | POLLNVAL;

// How long the next look may wait, at most ReadRequestMs and what the bound has left; error
// gets ECANCELED or LineStalled when the wait is over.
int NextWait(const TSendLimit& limit, uint32_t start, uint32_t boundMs, int& error) {
    const uint32_t spent = CurrentClock().TickCount() - start;
    if (limit.Cancellation != nullptr && limit.Cancellation->IsCancelled()) {
        error = ECANCELED;
    } else if (spent >= boundMs) {
        error = LineStalled;
    }
    return error != 0 ? 0 : static_cast<int>(std::min<uint32_t>(boundMs - spent, ReadRequestMs));
}

// Whether the device has hung up: a second look, since a readable device that gives nothing
// may only have lost its bytes to another reader.
bool HungUp(SerialDevice& device, int fd) {
    pollfd line{fd, POLLIN, 0};
    const int ready = Uninterrupted([&] { return device.Poll(&line, 1, 0); });
    return ready > 0 && (line.revents & LineGone) != 0;
}

} // namespace

int OpenExclusive(SerialDevice& device, const std::string& path, int& fd) {
    fd = -1;
    if (path.empty()) {
        return ENOENT;
    }
    const int opened = device.Open(path.c_str(), OpenFlags);
    if (opened < 0) {
        return errno;
    }
    int error = 0;
    if (device.Lock(opened, LOCK_EX | LOCK_NB) != 0) {
        // "Resource temporarily unavailable" would not tell the user that someone holds the port.
        error = errno == EWOULDBLOCK ? EBUSY : errno;
    } else if (device.Control(opened, TIOCEXCL, nullptr) != 0) {
        error = errno;
    }
    if (error != 0) {
        device.Close(opened);
        return error;
    }
    fd = opened;
    return 0;
}

void ReleaseDevice(SerialDevice& device, int fd, const termios* saved) {
    device.Flush(fd, TCOFLUSH);
    if (saved != nullptr) {
        device.SetAttributes(fd, TCSANOW, saved);
    }
    device.Control(fd, TIOCNXCL, nullptr);
    device.Close(fd);
}

int ReadRequest(SerialDevice& device, int fd, uint8_t* buffer, size_t count, size_t& transferred,
                int waitMs) {
    transferred = 0;
    if (count == 0) {
        return 0;
    }
    if (fd < 0) {
        return EBADF; // poll would wait on a closed port instead of failing
    }
    pollfd line{fd, POLLIN, 0};
    const int wait = std::clamp(waitMs, 0, ReadRequestMs);
    const int ready = Uninterrupted([&] { return device.Poll(&line, 1, wait); });
    if (ready <= 0) {
        return ready == 0 ? 0 : errno;
    }
    const ssize_t n = Uninterrupted([&] { return device.Read(fd, buffer, count); });
    if (n > 0) {
        transferred = static_cast<size_t>(n);
        return 0;
    }
    if (n < 0) {
        return errno == EAGAIN ? 0 : errno; // a spurious wake-up: nothing after all
    }
    // Readable with nothing to read: a hang-up, or a reader beside us took the bytes.
    return (line.revents & LineGone) != 0 || HungUp(device, fd) ? EIO : EAGAIN;
}

int WriteAll(SerialDevice& device, int fd, const uint8_t* buffer, size_t count,
             const TSendLimit& limit) {
    const uint32_t start = CurrentClock().TickCount();
    const uint32_t bound = SendBoundMs(count, limit.Baud);
    size_t done = 0;
    while (done < count) {
        const ssize_t n =
            Uninterrupted([&] { return device.Write(fd, buffer + done, count - done); });
        if (n > 0) {
            done += static_cast<size_t>(n);
            continue;
        }
        if (n < 0 && errno != EAGAIN) {
            return errno;
        }
        // A full queue: wait until the driver takes more, within the bound.
        int error = 0;
        const int wait = NextWait(limit, start, bound, error);
        if (error != 0) {
            return error;
        }
        pollfd line{fd, POLLOUT, 0};
        const int ready = Uninterrupted([&] { return device.Poll(&line, 1, wait); });
        if (ready < 0) {
            return errno;
        }
        if (ready > 0 && (line.revents & POLLOUT) == 0 && (line.revents & LineGone) != 0) {
            return EIO;
        }
    }
    return 0;
}

// tcdrain can be ended neither by a bound nor by a cancellation: the queue is looked at instead.
int DrainOutput(SerialDevice& device, int fd, const TSendLimit& limit) {
    Clock& clock = CurrentClock();
    const uint32_t start = clock.TickCount();
    uint32_t bound = 0;
    for (;;) {
        int queued = 0;
        if (device.Control(fd, TIOCOUTQ, &queued) != 0) {
            return errno;
        }
        if (queued <= 0) {
            return 0;
        }
        if (bound == 0) {
            bound = SendBoundMs(static_cast<size_t>(queued), limit.Baud);
        }
        int error = 0;
        const int wait = NextWait(limit, start, bound, error);
        if (error != 0) {
            return error;
        }
        // No longer than the queue takes on the wire: the reply timeout starts once it is out.
        const uint64_t onWire =
            std::max<uint64_t>(WireMs(static_cast<size_t>(queued), limit.Baud), 1);
        clock.Sleep(static_cast<uint32_t>(std::min<uint64_t>(static_cast<uint64_t>(wait), onWire)));
    }
}

int DiscardInput(SerialDevice& device, int fd) {
    return device.Flush(fd, TCIFLUSH) != 0 ? errno : 0;
}

} // namespace dravik
