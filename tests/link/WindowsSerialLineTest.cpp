// The COM port line on Windows: the device names, what the open does with a port that is missing
// or refuses its settings, and how a bound, a cancellation or a driver that holds a read ends a
// transfer. Faults come through the Win32 serial seam; time through a clock that moves only
// while the line waits.
#include "base/Clock.h"
#include "base/PortResolver.h"
#include "link/ComPortChannel.h"
#include "link/LineErrors.h"
#include "link/PortFailure.h"
#include "link/SerialLine.h"
#include "link/SerialPorts.h"
#include "platform/windows/base/ComPortName.h"
#include "platform/windows/link/SerialDevice.h"
#include "platform/windows/link/SerialLine.h"

#include <algorithm>
#include <cerrno>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace dravik {
namespace {

// Ticks that move only by what the line waits.
class WaitingClock : public Clock {
public:
    uint32_t Tick = 0;
    uint32_t TickCount() override { return Tick; }
    LocalTime Now() override { return {}; }
    void Sleep(uint32_t milliseconds) override { Tick += milliseconds; }
};

// A port that exists only in the seam: every call is recorded, a chosen call fails with a chosen
// Win32 error, and a transfer stays under way (the driver holds it) until it is cancelled.
class FakePort : public SerialDevice {
public:
    explicit FakePort(WaitingClock& clock) : Time(clock) {}

    std::vector<std::string> Calls;
    std::string Failing; // the call that fails
    DWORD FailWith = ERROR_SUCCESS;
    bool Holds = true;                        // transfers stay under way until cancelled
    DWORD HeldBytes = 0;                      // what a held transfer took before its cancel
    DWORD EndsWith = ERROR_OPERATION_ABORTED; // how a held transfer ends
    DWORD WaitFails = ERROR_SUCCESS;          // the wait for a transfer fails with this

    HANDLE Open(const wchar_t*) override { return Call("open") ? Port : INVALID_HANDLE_VALUE; }
    BOOL GetState(HANDLE, DCB* state) override {
        *state = DCB{};
        return Call("GetCommState");
    }
    BOOL SetState(HANDLE, DCB*) override { return Call("SetCommState"); }
    BOOL GetTimeouts(HANDLE, COMMTIMEOUTS* timeouts) override {
        *timeouts = COMMTIMEOUTS{};
        return Call("GetCommTimeouts");
    }
    BOOL SetTimeouts(HANDLE, COMMTIMEOUTS*) override { return Call("SetCommTimeouts"); }
    BOOL Purge(HANDLE, DWORD) override { return Call("PurgeComm"); }
    BOOL QueueState(HANDLE, DWORD*, COMSTAT* queues) override {
        *queues = COMSTAT{};
        return Call("ClearCommError");
    }
    BOOL Read(HANDLE, void*, DWORD, OVERLAPPED*) override { return Start("ReadFile"); }
    BOOL Write(HANDLE, const void*, DWORD, OVERLAPPED*) override { return Start("WriteFile"); }
    DWORD Wait(HANDLE, DWORD milliseconds) override {
        if (WaitFails != ERROR_SUCCESS) {
            SetLastError(WaitFails);
            return WAIT_FAILED;
        }
        Time.Sleep(milliseconds);
        return Holds ? WAIT_TIMEOUT : WAIT_OBJECT_0;
    }
    BOOL Result(HANDLE, OVERLAPPED*, DWORD* transferred, BOOL) override {
        Calls.push_back("GetOverlappedResult");
        *transferred = HeldBytes;
        SetLastError(EndsWith);
        return FALSE;
    }
    BOOL Cancel(HANDLE, OVERLAPPED*) override { return Call("CancelIoEx"); }
    BOOL Close(HANDLE handle) override {
        Closed.push_back(handle);
        return Call("CloseHandle");
    }

    std::vector<HANDLE> Closed;
    HANDLE Port = reinterpret_cast<HANDLE>(static_cast<intptr_t>(0x5150));

private:
    bool Call(const std::string& name) {
        Calls.push_back(name);
        if (name == Failing) {
            SetLastError(FailWith);
            return false;
        }
        return true;
    }
    BOOL Start(const std::string& name) {
        if (!Call(name)) {
            return FALSE;
        }
        SetLastError(ERROR_IO_PENDING);
        return FALSE;
    }

    WaitingClock& Time;
};

TDcb Line19200() {
    TDcb dcb;
    dcb.BaudRate = 19200;
    dcb.ByteSize = 8;
    dcb.Flags = DcbBinary;
    return dcb;
}

class WindowsSerialLineTest : public testing::Test {
protected:
    int Open(TSerialLine& line) {
        TWireBytes sent;
        TWireBytes received;
        return line.Open(Line19200(), &Cancellation, sent, received);
    }

    WaitingClock Time;
    FakePort Port{Time};
    TCancellation Cancellation;
    ScopedClock UseClock{Time};
};

TEST(ComPortName, NamesEveryComPortByItsDevicePath) {
    const struct {
        const char* Path;
        std::optional<int32_t> Number;
        const char* Device;
    } cases[] = {
        {"COM5", 5, "\\\\.\\COM5"},
        {"com12", 12, "\\\\.\\COM12"},
        {"\\\\.\\COM255", 255, "\\\\.\\COM255"},
        {"\\\\?\\com3", 3, "\\\\.\\COM3"},
        {"COM256", std::nullopt, "COM256"},
        {"COM0", std::nullopt, "COM0"},
        {"COM05", std::nullopt, "COM05"},
        {"COMx", std::nullopt, "COMx"},
        {"C:\\COM5", std::nullopt, "C:\\COM5"},
        {"tcp://host:4001", std::nullopt, "tcp://host:4001"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ComNumberOf(c.Path), c.Number) << c.Path;
        EXPECT_EQ(ComDevicePath(c.Path), c.Device) << c.Path;
    }
    EXPECT_EQ(DefaultPortDevice(1), "\\\\.\\COM1");
    EXPECT_EQ(DefaultPortDevice(255), "\\\\.\\COM255");
    EXPECT_EQ(DefaultPortDevice(0), "");
    EXPECT_EQ(DefaultPortDevice(256), "");
}

TEST_F(WindowsSerialLineTest, AMissingPortIsENOENT) {
    TSerialLine line("\\\\.\\COM249"); // the system itself: no machine has this port
    EXPECT_EQ(Open(line), ENOENT);
    TSerialLine unnamed("");
    EXPECT_EQ(Open(unnamed), ENOENT);
}

TEST_F(WindowsSerialLineTest, AFailedOpenGivesItsErrorAndLeavesNothingOpen) {
    const struct {
        const char* Call;
        DWORD Error;
        int Expected;
        size_t Closes;
    } cases[] = {
        {"open", ERROR_FILE_NOT_FOUND, ENOENT, 0},
        {"open", ERROR_ACCESS_DENIED, EACCES, 0},
        {"open", ERROR_SHARING_VIOLATION, EBUSY, 0},
        {"GetCommState", ERROR_INVALID_HANDLE, EBADF, 1},
        {"SetCommState", ERROR_INVALID_PARAMETER, EINVAL, 1},
        {"SetCommTimeouts", ERROR_GEN_FAILURE, EIO, 1},
        {"PurgeComm", ERROR_GEN_FAILURE, EIO, 1},
    };
    for (const auto& c : cases) {
        Port.Calls.clear();
        Port.Closed.clear();
        Port.Failing = c.Call;
        Port.FailWith = c.Error;
        const ScopedSerialDevice seam(Port);
        {
            TSerialLine line("COM3");
            EXPECT_EQ(Open(line), c.Expected) << c.Call;
        }
        EXPECT_EQ(Port.Closed.size(), c.Closes) << c.Call;
    }
}

TEST_F(WindowsSerialLineTest, APortIsPutBackAsFoundWhenItIsLetGo) {
    const ScopedSerialDevice seam(Port);
    TSerialLine line("COM3");
    ASSERT_EQ(Open(line), 0);
    Port.Calls.clear();
    line.Close();
    EXPECT_EQ(Port.Calls, (std::vector<std::string>{"PurgeComm", "SetCommTimeouts", "SetCommState",
                                                    "CloseHandle"}));
    line.Close();
    EXPECT_EQ(Port.Closed.size(), 1u);
}

TEST_F(WindowsSerialLineTest, AWriteTheDriverHoldsEndsAtItsBoundOrTheCancellation) {
    const uint8_t frame[8] = {0x20, 0x03, 0x00, 0x20, 0x00, 0x01, 0x00, 0x00};
    const struct {
        bool Cancelled;
        int Expected;
        uint32_t MostMs;
    } cases[] = {
        {false, LineStalled, SendBoundMs(sizeof frame, 19200) + ReadRequestMs},
        {true, ECANCELED, ReadRequestMs},
    };
    for (const auto& c : cases) {
        const ScopedSerialDevice seam(Port);
        TSerialLine line("COM3");
        ASSERT_EQ(Open(line), 0);
        if (c.Cancelled) {
            Cancellation.Cancel();
        }
        Port.Calls.clear();
        const uint32_t start = Time.Tick;
        TWireBytes wire;
        EXPECT_EQ(line.Write(frame, sizeof frame, wire), c.Expected);
        EXPECT_LE(Time.Tick - start, c.MostMs);
        EXPECT_EQ(Port.Calls.back(), "GetOverlappedResult"); // the system has let it go
        EXPECT_EQ(Port.Calls.at(Port.Calls.size() - 2), "CancelIoEx");
        EXPECT_TRUE(wire.empty());
        Cancellation.Reset();
    }
}

TEST_F(WindowsSerialLineTest, AReadTheDriverHoldsEndsAtItsWaitWithTheBytesItTook) {
    const ScopedSerialDevice seam(Port);
    TSerialLine line("COM3");
    ASSERT_EQ(Open(line), 0);
    Port.HeldBytes = 3;
    uint8_t buffer[16] = {};
    size_t got = 0;
    TWireBytes wire;
    const uint32_t start = Time.Tick;
    EXPECT_EQ(line.Read(buffer, sizeof buffer, got, wire, 5), 0);
    EXPECT_EQ(got, 3u);
    EXPECT_EQ(wire.size(), 3u);
    EXPECT_EQ(Time.Tick - start, 5u);
    // A transfer the system ended by itself, not this line's cancel, is the adapter gone.
    Port.Holds = false;
    Port.HeldBytes = 0;
    EXPECT_EQ(line.Read(buffer, sizeof buffer, got, wire, 5), EIO);
}

// The only line that can give bytes together with an error: a read whose wait fails after the
// driver took bytes. When they are the whole answer, the channel gives them and the next call
// meets the failure; when they are fewer, the read raises it.
TEST_F(WindowsSerialLineTest, AFailureAfterTheWholeAnswerIsLeftToTheNextCall) {
    const ScopedSerialDevice seam(Port);
    for (const DWORD held : {7u, 3u}) {
        TComPortChannel channel(TChannelSetup{
            .Port = 3, .Resolver = FixedDevice("COM3"), .Dcb = Line19200(), .KeepLog = false});
        Port.WaitFails = ERROR_SUCCESS;
        channel.Open();
        Port.WaitFails = ERROR_GEN_FAILURE;
        Port.HeldBytes = held;
        uint8_t answer[7] = {};
        if (held == sizeof answer) {
            EXPECT_EQ(channel.Read(answer, 7, 100), 7);
            EXPECT_EQ(channel.Status().Code, -EIO) << "the port is closed at once";
            EXPECT_THROW(channel.Write(answer, 1), TPortFailure);
        } else {
            EXPECT_THROW(channel.Read(answer, 7, 100), TPortFailure);
        }
    }
}

// Which ports a machine has is its own (Wine lists its prefix's dosdevices/comN); what holds on
// every one: each row is a COM port's device path with the numbers the port map gives it, and
// the map's network lines follow.
TEST(WindowsSerialPorts, ListsComPortsWithTheirNumbersAndThenTheNetworkLines) {
    const std::vector<TSerialPort> present = ListSerialPorts({});
    const TPortResolver resolver = [&](int32_t number) {
        if (number == 250) {
            return std::string("tcp://192.0.2.1:4001");
        }
        // The first port present is also COM251, named without its device prefix.
        return number == 251 && !present.empty() ? present.front().Device.substr(4)
                                                 : DefaultPortDevice(number);
    };
    const std::vector<TSerialPort> ports = ListSerialPorts(resolver);
    ASSERT_EQ(ports.size(), present.size() + 1);
    for (size_t i = 0; i < present.size(); ++i) {
        const std::optional<int32_t> number = ComNumberOf(ports[i].Device);
        ASSERT_TRUE(number) << ports[i].Device;
        EXPECT_EQ(ports[i].Device, DefaultPortDevice(*number));
        EXPECT_EQ(ports[i].Numbers.front(), *number);
    }
    if (!present.empty()) {
        const auto first = std::find_if(ports.begin(), ports.end(), [&](const TSerialPort& p) {
            return p.Device == present.front().Device;
        });
        EXPECT_EQ(first->Numbers.back(), 251);
    }
    EXPECT_EQ(ports.back().Device, "tcp://192.0.2.1:4001");
    EXPECT_EQ(ports.back().Numbers, std::vector<int32_t>{250});
}

} // namespace
} // namespace dravik
