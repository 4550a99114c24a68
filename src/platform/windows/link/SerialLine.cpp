#include "platform/windows/link/SerialLine.h"

#include "base/Clock.h"
#include "link/LineErrors.h"
#include "link/SerialLine.h"
#include "platform/windows/base/ComPortName.h"
#include "platform/windows/base/WideText.h"
#include "platform/windows/base/WindowsError.h"
#include "platform/windows/link/LineSettings.h"
#include "platform/windows/link/SerialDevice.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>

namespace dravik {
namespace {

constexpr size_t QueuedChunk = 256; // bytes a discard reads from the driver at a time
constexpr size_t MostPerTransfer = INT_MAX;
constexpr DWORD DropInput = PURGE_RXABORT | PURGE_RXCLEAR;
constexpr DWORD DropOutput = PURGE_TXABORT | PURGE_TXCLEAR;

// The driver's timeouts of a read that waits waitMs: with bytes there it returns at once with
// them, with none it returns with the first byte that comes, or after waitMs with none (the
// documented MAXDWORD pair); without a wait it returns at once. The line's own bound ends a read
// that the driver holds longer (Wine's does, until the buffer is full): a cancelled read still
// hands over the bytes it took. Writes have no driver timeout: their bound is the line's own.
COMMTIMEOUTS ReadTimeouts(uint32_t waitMs) {
    return waitMs == 0 ? COMMTIMEOUTS{MAXDWORD, 0, 0, 0, 0}
                       : COMMTIMEOUTS{MAXDWORD, MAXDWORD, waitMs, 0, 0};
}

DWORD Chunk(size_t count) {
    return static_cast<DWORD>(std::min(count, MostPerTransfer));
}

bool Cancelled(const TCancellation* cancellation) {
    return cancellation != nullptr && cancellation->IsCancelled();
}

// What a transfer on an open port failed with. Windows ends a transfer on a port whose adapter
// went away with "access denied", "aborted" or a device error: it is the hang-up that EIO is on
// POSIX systems, and the layers above say to reconnect the adapter.
int TransferError(DWORD win32) {
    switch (win32) {
    case ERROR_ACCESS_DENIED:
    case ERROR_OPERATION_ABORTED:
    case ERROR_BAD_COMMAND:
    case ERROR_DEVICE_REMOVED:
    case ERROR_DEVICE_NOT_CONNECTED:
    case ERROR_GEN_FAILURE:
        return EIO;
    default:
        return ErrnoOf(win32);
    }
}

// Whether ReadFile or WriteFile took the transfer: done at once, or under way.
bool Started(BOOL result) {
    return result != FALSE || GetLastError() == ERROR_IO_PENDING;
}

// Waits for a started transfer in slices of at most ReadRequestMs, boundMs in all. A transfer
// that the bound or the cancellation ends is cancelled, and waited for until the system has let
// it go: what it moved meanwhile is kept, and one that ended before the cancel took is whole.
int Await(SerialDevice& device, HANDLE port, OVERLAPPED& pending, uint32_t boundMs,
          const TCancellation* cancellation, int onBound, size_t& done) {
    Clock& clock = CurrentClock();
    const uint32_t start = clock.TickCount();
    bool cut = false;
    int stop = 0;
    while (!cut) {
        const uint32_t spent = std::min(clock.TickCount() - start, boundMs);
        const DWORD waited =
            device.Wait(pending.hEvent, std::min<uint32_t>(boundMs - spent, ReadRequestMs));
        if (waited == WAIT_OBJECT_0) {
            break;
        }
        cut = true;
        if (waited != WAIT_TIMEOUT) {
            stop = LastErrno();
        } else if (Cancelled(cancellation)) {
            stop = ECANCELED;
        } else if (clock.TickCount() - start >= boundMs) {
            stop = onBound;
        } else {
            cut = false;
        }
    }
    if (cut) {
        device.Cancel(port, &pending);
    }
    DWORD moved = 0;
    const BOOL finished = device.Result(port, &pending, &moved, TRUE);
    const DWORD error = finished ? ERROR_SUCCESS : GetLastError();
    done = moved;
    if (finished) {
        return 0;
    }
    return error == ERROR_OPERATION_ABORTED && cut ? stop : TransferError(error);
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
    Close();
    SendLimit = {.Baud = dcb.BaudRate, .Cancellation = cancellation};
    if (Path.empty()) {
        return ENOENT;
    }
    SerialDevice& device = CurrentSerialDevice();
    const std::wstring name = Utf8ToWide(ComDevicePath(Path));
    Port = device.Open(name.c_str());
    if (Port == INVALID_HANDLE_VALUE) {
        return LastErrno();
    }
    int error = Configure(dcb);
    if (error == 0) {
        Event = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
        error = Event == nullptr ? LastErrno() : 0;
    }
    if (error == 0 && !device.Purge(Port, DropInput)) {
        error = LastErrno();
    }
    if (error != 0) {
        Close();
    }
    return error;
}

// The port's own settings and timeouts are kept to be put back; a port whose settings cannot be
// read cannot be set either, and the open fails there.
int TSerialLine::Configure(const TDcb& dcb) {
    SerialDevice& device = CurrentSerialDevice();
    DCB state{};
    state.DCBlength = sizeof state;
    COMMTIMEOUTS timeouts{};
    if (!device.GetState(Port, &state) || !device.GetTimeouts(Port, &timeouts)) {
        return LastErrno();
    }
    SavedState = state;
    SavedTimeouts = timeouts;
    PutLineSettings(dcb, state);
    if (!device.SetState(Port, &state)) {
        return LastErrno();
    }
    return SetReadWait(ReadRequestMs);
}

void TSerialLine::Close() {
    if (Port == INVALID_HANDLE_VALUE) {
        return;
    }
    SerialDevice& device = CurrentSerialDevice();
    // What the output queue still holds is dropped: a request not sent in its bound is lost.
    device.Purge(Port, DropOutput | DropInput);
    if (SavedTimeouts) {
        device.SetTimeouts(Port, &*SavedTimeouts);
    }
    if (SavedState) {
        device.SetState(Port, &*SavedState);
    }
    device.Close(Port);
    Port = INVALID_HANDLE_VALUE;
    SavedState.reset();
    SavedTimeouts.reset();
    ReadWait.reset();
    if (Event != nullptr) {
        ::CloseHandle(Event);
        Event = nullptr;
    }
}

OVERLAPPED TSerialLine::Pending() const {
    OVERLAPPED pending{};
    pending.hEvent = Event;
    return pending;
}

int TSerialLine::SetReadWait(uint32_t waitMs) {
    if (ReadWait == waitMs) {
        return 0;
    }
    COMMTIMEOUTS timeouts = ReadTimeouts(waitMs);
    if (!CurrentSerialDevice().SetTimeouts(Port, &timeouts)) {
        return LastErrno();
    }
    ReadWait = waitMs;
    return 0;
}

// The channel looks at the cancellation between reads, as it does on every system.
int TSerialLine::Read(uint8_t* buffer, size_t count, size_t& transferred, TWireBytes& wire,
                      int waitMs) {
    transferred = 0;
    if (count == 0) {
        return 0;
    }
    if (Port == INVALID_HANDLE_VALUE) {
        return EBADF;
    }
    const auto wait = static_cast<uint32_t>(std::clamp(waitMs, 0, ReadRequestMs));
    if (const int error = SetReadWait(wait); error != 0) {
        return error;
    }
    SerialDevice& device = CurrentSerialDevice();
    OVERLAPPED pending = Pending();
    if (!Started(device.Read(Port, buffer, Chunk(count), &pending))) {
        return TransferError(GetLastError());
    }
    const int error = Await(device, Port, pending, wait, nullptr, 0, transferred);
    wire.append(reinterpret_cast<const char*>(buffer), transferred);
    return error;
}

int TSerialLine::Write(const uint8_t* frame, size_t count, TWireBytes& wire) {
    if (Port == INVALID_HANDLE_VALUE) {
        return EBADF;
    }
    SerialDevice& device = CurrentSerialDevice();
    const uint32_t start = CurrentClock().TickCount();
    const uint32_t bound = SendBoundMs(count, SendLimit.Baud);
    // A write without a driver timeout ends when the driver has taken every byte; one that
    // ends short is given the rest, within what is left of the bound.
    for (size_t done = 0; done < count;) {
        const uint32_t spent = CurrentClock().TickCount() - start;
        if (spent >= bound) {
            return LineStalled;
        }
        OVERLAPPED pending = Pending();
        if (!Started(device.Write(Port, frame + done, Chunk(count - done), &pending))) {
            return TransferError(GetLastError());
        }
        size_t moved = 0;
        const int error =
            Await(device, Port, pending, bound - spent, SendLimit.Cancellation, LineStalled, moved);
        if (error != 0) {
            return error;
        }
        done += moved;
    }
    wire.append(reinterpret_cast<const char*>(frame), count);
    return 0;
}

// FlushFileBuffers can be ended neither by a bound nor by a cancellation: the driver's output
// queue is looked at instead, as on POSIX systems.
int TSerialLine::Drain() {
    if (Port == INVALID_HANDLE_VALUE) {
        return EBADF;
    }
    SerialDevice& device = CurrentSerialDevice();
    Clock& clock = CurrentClock();
    const uint32_t start = clock.TickCount();
    uint32_t bound = 0;
    for (;;) {
        DWORD errors = 0;
        COMSTAT queues{};
        if (!device.QueueState(Port, &errors, &queues)) {
            return TransferError(GetLastError());
        }
        if (queues.cbOutQue == 0) {
            return 0;
        }
        if (bound == 0) {
            bound = SendBoundMs(queues.cbOutQue, SendLimit.Baud);
        }
        const uint32_t spent = clock.TickCount() - start;
        if (Cancelled(SendLimit.Cancellation)) {
            return ECANCELED;
        }
        if (spent >= bound) {
            return LineStalled;
        }
        // No longer than the queue takes on the wire: the reply timeout starts once it is out.
        const uint64_t onWire = std::max<uint64_t>(WireMs(queues.cbOutQue, SendLimit.Baud), 1);
        clock.Sleep(static_cast<uint32_t>(
            std::min<uint64_t>({onWire, bound - spent, static_cast<uint64_t>(ReadRequestMs)})));
    }
}

// What the driver holds is read without waiting before the purge, so that no byte that came is
// dropped unseen; at most DiscardReadBytes. A failure of that reading is left to the next read or
// write to report.
int TSerialLine::Discard(TWireBytes&, TWireBytes& wire) {
    if (Port == INVALID_HANDLE_VALUE) {
        return 0;
    }
    std::array<uint8_t, QueuedChunk> bytes{};
    size_t got = 0;
    for (size_t taken = 0; taken < DiscardReadBytes; taken += got) {
        const size_t chunk = std::min(bytes.size(), DiscardReadBytes - taken);
        if (Read(bytes.data(), chunk, got, wire, 0) != 0 || got == 0) {
            break;
        }
    }
    return CurrentSerialDevice().Purge(Port, DropInput) ? 0 : LastErrno();
}

} // namespace dravik
