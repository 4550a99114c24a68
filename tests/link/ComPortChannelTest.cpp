/*
 * Tests TComPortChannel against a pseudo terminal. They cover opening, writing, reading, the
 * inactivity timeout, failures, exclusive use of the device, and the log the channel keeps. The
 * log is checked as line bodies between the opening and closing blocks. RecordingDevice is
 * installed through ScopedSerialDevice to count system calls or inject failures into them. Several
 * tests install it only after Open, so the counts cover just the later calls. FakeClock, together
 * with PacedPeer or LateWakingDevice, drives the timeout in exact ticks instead of real time.
 */
#include "link/ComPortChannel.h"

#include "LinkTestSupport.h"
#include "base/SystemError.h"
#include "link/SerialIo.h"
#include "platform/posix/link/DeviceHolders.h"
#include "support/HoldingProcess.h"
#include "support/Messages.h"
#include "support/PseudoTerminal.h"
#include "support/TempFolder.h"

#include <cerrno>
#include <chrono>
#include <climits>
#include <fcntl.h>

#include <gtest/gtest.h>

namespace dravik::test {
namespace {

constexpr int32_t Port = 3;
const char* const LogName = "port3.log";
const std::vector<uint8_t> Request = {0x20, 0x03, 0x00, 0x20, 0x00, 0x01, 0x83, 0x71};
const std::vector<uint8_t> Reply = {0x20, 0x03, 0x02, 0x00, 0x01, 0xC5, 0x83};

// Keeps only Body of each line of the port's log, so the comparisons below see just that part of
// every line.
std::vector<std::string> Bodies() {
    std::vector<std::string> bodies;
    for (const std::string& line : LogLines(LogName)) {
        bodies.push_back(Body(line));
    }
    return bodies;
}

// The whole expected log of one channel is the opening bodies, then the given lines, then the
// closing bodies for the port. A port other than 3 gets its own closing lines.
std::vector<std::string> Block(const std::vector<std::string>& middle, int32_t port = Port) {
    std::vector<std::string> block = OpeningBodies();
    block.insert(block.end(), middle.begin(), middle.end());
    const auto closing = ClosingBodies(port);
    block.insert(block.end(), closing.begin(), closing.end());
    return block;
}

class ComPortChannelTest : public ::testing::Test {
protected:
    TempDir Directory;
    PseudoTerminal Peer;

    // The resolver maps Port to the pseudo terminal's slave. When withLog is false the channel
    // keeps no log, which the tests that check only calls or messages use.
    std::unique_ptr<TComPortChannel> NewChannel(bool withLog = true) {
        return std::make_unique<TComPortChannel>(
            TChannelSetup{.Port = Port,
                          .Resolver = OnePort(Port, Peer.SlavePath()),
                          .Dcb = TerminalLine(),
                          .KeepLog = withLog});
    }

    std::unique_ptr<TComPortChannel> Opened(bool withLog = true) {
        auto channel = NewChannel(withLog);
        channel->Open();
        return channel;
    }

    // Sends bytes and waits until the channel's side has them all.
    void Arrive(const std::vector<uint8_t>& bytes) {
        Peer.Send(bytes);
        // ASSERT_TRUE inside a helper returns only from the helper. The test goes on, but it is
        // marked failed.
        ASSERT_TRUE(Peer.AwaitQueuedAtSlave(bytes.size()));
    }
};

TEST_F(ComPortChannelTest, OpensWritesAndReadsAWholeAnswer) {
    auto channel = Opened();
    EXPECT_TRUE(channel->Status().Success);
    EXPECT_EQ(channel->Status().Code, 0);
    EXPECT_EQ(channel->Status().Message, "OK");
    EXPECT_EQ(channel->PortNumber(), Port);

    channel->Write(Request.data(), static_cast<int32_t>(Request.size()));
    EXPECT_EQ(Peer.Receive(Request.size()), Request);
    Peer.Send(Reply);
    uint8_t answer[16] = {};
    // The read asks for exactly the 7 reply bytes, so it returns as soon as all of them have come,
    // well within the 500 ms.
    EXPECT_EQ(channel->Read(answer, 7, 500), 7);
    EXPECT_EQ(std::vector<uint8_t>(answer, answer + 7), Reply);
    channel->Purge();
    channel.reset();
    // Sent bytes are logged after "<" and received bytes after ">", each byte in hex followed by a
    // space.
    EXPECT_EQ(Bodies(), Block({W("  i COM3 подключен"), "  < 20 03 00 20 00 01 83 71 ",
                               "  > 20 03 02 00 01 C5 83 "}));
}

TEST_F(ComPortChannelTest, APartialAnswerIsReturnedAndLoggedAndThePortStaysOpen) {
    auto channel = Opened();
    Arrive({0x20, 0x03, 0x02});
    uint8_t answer[7] = {};
    // Only 3 of the 7 bytes come, so the read ends on the timeout and returns the 3. The status
    // stays successful.
    EXPECT_EQ(channel->Read(answer, 7, 200), 3);
    EXPECT_TRUE(channel->Status().Success);
    // MessageOf yields "<no exception>" when the call does not throw.
    EXPECT_EQ(MessageOf([&] { channel->Write(Request.data(), 2); }), "<no exception>")
        << "a timeout leaves the port usable";
    channel.reset();
    // The partial answer is logged before the later write, in the order the transfers happened.
    EXPECT_EQ(Bodies(), Block({W("  i COM3 подключен"), "  > 20 03 02 ", "  < 20 03 "}));
}

TEST_F(ComPortChannelTest, SilenceEndsTheReadAfterTheTimeoutSleepingAndLogsNothing) {
    auto channel = Opened();
    RecordingDevice device;
    // The device is installed after Open, so the counts below cover the read alone.
    ScopedSerialDevice useDevice(device);
    constexpr uint32_t timeout = 300;
    uint8_t answer[7] = {};
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(channel->Read(answer, 7, timeout), 0);
    const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(
                             std::chrono::steady_clock::now() - start)
                             .count();
    // The silence is counted in whole ticks, so 301 ticks may span a little over 300 ms.
    EXPECT_GE(elapsed, timeout);
    EXPECT_LT(elapsed, timeout + 30000) << "a read on a silent line ends";
    // Every request sleeps in poll for up to its 20 ms; a spinning loop would poll thousands of
    // times.
    EXPECT_GE(device.Count("poll"), 1);
    // Each poll lasts at least half a request. With 20 ms requests and 310 ms elapsed, the limit
    // is 310 / 10 + 2 = 33 polls.
    EXPECT_LE(device.Count("poll"), elapsed / (ReadRequestMs / 2) + 2);
    // Poll never reports data on a silent line, so read is never called.
    EXPECT_EQ(device.Count("read"), 0);
    EXPECT_TRUE(channel->Status().Success);
    channel.reset();
    EXPECT_EQ(Bodies(), Block({W("  i COM3 подключен")}));
}

TEST_F(ComPortChannelTest, AZeroByteReadSucceedsAtOnceAndLogsNothing) {
    auto channel = Opened();
    RecordingDevice device;
    ScopedSerialDevice useDevice(device);
    uint8_t answer[1] = {};
    // A count of 0 returns without a single poll.
    EXPECT_EQ(channel->Read(answer, 0, 500), 0);
    EXPECT_EQ(device.Count("poll"), 0);
    channel.reset();
    EXPECT_EQ(Bodies(), Block({W("  i COM3 подключен")}));
}

// Lets the peer's pieces arrive at chosen times of a fake clock: a read request that finds nothing
// costs its 20 ms on that clock, and a piece that is due is sent and awaited before the request
// looks. So the inactivity timeout is driven exactly, however slow the machine.
class PacedPeer : public RecordingDevice {
public:
    struct Piece {
        uint32_t At; // milliseconds after the start
        std::vector<uint8_t> Bytes;
    };

    PacedPeer(PseudoTerminal& peer, FakeClock& clock, std::vector<Piece> pieces)
        : Peer(peer), Time(clock), Start(clock.Tick), Pieces(std::move(pieces)) {}

    // When the next piece is due, it is sent and awaited, and then the real poll runs with the
    // caller's timeout and finds the data ready. Otherwise the fake clock advances by the full
    // timeout and the real poll runs with 0. An empty request therefore costs exactly its timeout.
    // Unsigned subtraction keeps the due check right across the wrap: with Start 0xFFFFFF00 and
    // Tick 0x2C, the elapsed time is 300.
    int Poll(pollfd* fds, nfds_t count, int timeoutMs) override {
        if (Next < Pieces.size() && Time.Tick - Start >= Pieces[Next].At) {
            Peer.Send(Pieces[Next].Bytes);
            Peer.AwaitQueuedAtSlave(Pieces[Next].Bytes.size());
            ++Next;
            return RecordingDevice::Poll(fds, count, timeoutMs);
        }
        Time.Advance(static_cast<uint32_t>(timeoutMs));
        return RecordingDevice::Poll(fds, count, 0);
    }

    // Unsigned subtraction again, so elapsed time is correct after Tick wraps past zero.
    uint32_t Elapsed() const { return Time.Tick - Start; }

private:
    PseudoTerminal& Peer;
    FakeClock& Time;
    uint32_t Start;
    std::vector<Piece> Pieces;
    size_t Next = 0;
};

TEST_F(ComPortChannelTest, TheTimeoutCountsFromTheLastByteAcrossTheTickWrap) {
    struct Case {
        const char* what;
        uint32_t startTick;
        std::vector<PacedPeer::Piece> pieces;
        int32_t received;
        uint32_t minElapsed;
        uint32_t maxElapsed;
    };
    const std::vector<PacedPeer::Piece> gapsOf300 = {
        {0, {0x20, 0x03}}, {300, {0x02, 0x00}}, {600, {0x01, 0xC5, 0x83}}};
    // 256 ticks before the wrap, so the piece due at 300 ms lands after Tick has passed zero.
    const uint32_t beforeWrap = 0xFFFFFF00;
    // A gap of exactly 500 still waits, and the read completes at 500. A gap of 700 ends the read
    // after the first 3 bytes, once the silence passes 500. The 520 upper bound allows one request
    // of slack. The silent start at 0xFFFFFFF0 wraps after 16 ms.
    const std::vector<Case> cases = {
        {"pieces 300 ms apart", 1000, gapsOf300, 7, 600, 600},
        {"pieces across the wrap", beforeWrap, gapsOf300, 7, 600, 600},
        {"a gap of exactly the timeout",
         1000,
         {{0, {0x20, 0x03, 0x02}}, {500, {0, 1, 2, 3}}},
         7,
         500,
         500},
        {"a gap longer than the timeout",
         1000,
         {{0, {0x20, 0x03, 0x02}}, {700, {0, 1, 2, 3}}},
         3,
         501,
         520},
        {"silence", 1000, {}, 0, 501, 520},
        {"silence across the wrap", 0xFFFFFFF0, {}, 0, 501, 520},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The channel is opened before the fake clock and device are installed, so only the read
        // runs on them. Each case ends by destroying its channel, which frees the slave for the
        // next case.
        auto channel = Opened(false);
        FakeClock clock;
        clock.Tick = c.startTick;
        ScopedClock useClock(clock);
        PacedPeer device(Peer, clock, c.pieces);
        ScopedSerialDevice useDevice(device);
        uint8_t answer[7] = {};
        EXPECT_EQ(channel->Read(answer, 7, 500), c.received);
        EXPECT_GE(device.Elapsed(), c.minElapsed);
        EXPECT_LE(device.Elapsed(), c.maxElapsed);
    }
}

// Every read request that finds nothing wakes up a few milliseconds late on the fake clock, as
// on a loaded machine.
class LateWakingDevice : public RecordingDevice {
public:
    LateWakingDevice(FakeClock& clock, uint32_t lateness) : Time(clock), Lateness(lateness) {}

    int Poll(pollfd* fds, nfds_t count, int timeoutMs) override {
        // Every poll costs its timeout plus the lateness on the fake clock, even though the real
        // poll runs with 0.
        Time.Advance(static_cast<uint32_t>(timeoutMs) + Lateness);
        return RecordingDevice::Poll(fds, count, 0);
    }

private:
    FakeClock& Time;
    uint32_t Lateness;
};

TEST_F(ComPortChannelTest, LateWakeUpsOfTheRequestsDoNotAddUpBehindTheTimeout) {
    constexpr uint32_t lateness = 5;
    constexpr uint32_t timeout = 500;
    auto channel = Opened(false);
    FakeClock clock;
    clock.Tick = 1000;
    ScopedClock useClock(clock);
    LateWakingDevice device(clock, lateness);
    ScopedSerialDevice useDevice(device);
    uint8_t answer[7] = {};
    EXPECT_EQ(channel->Read(answer, 7, timeout), 0);
    // Full 20 ms requests, each 25 ms on this clock, would first pass the timeout at 525 ms.
    EXPECT_GT(clock.Tick - 1000, timeout);
    // The bound here is 506 ms. Full 20 ms requests at 25 ms each would overshoot it, so it holds
    // only if the requests near the deadline are shorter.
    EXPECT_LE(clock.Tick - 1000, timeout + 1 + lateness);
}

TEST_F(ComPortChannelTest, ADeviceThatDoesNotExistFailsTheOpenWithTheSystemText) {
    struct Case {
        int32_t port;
        std::string path;
    };
    // An empty path and a missing device both fail with ENOENT. Each case uses its own port, so
    // each writes its own log file.
    for (const Case& c : {Case{7, ""}, Case{12, "/dev/dravik-no-such-device"}}) {
        SCOPED_TRACE(c.port);
        const std::string logName = Format("port%d.log", c.port);
        {
            TComPortChannel channel({.Port = c.port, .Resolver = OnePort(c.port, c.path)});
            const std::string expected = Format("COM%d: No such file or directory", c.port);
            EXPECT_EQ(MessageOf([&] { channel.Open(); }), expected);
            EXPECT_FALSE(channel.Status().Success);
            // The status code is the negated errno.
            EXPECT_EQ(channel.Status().Code, -ENOENT);
            EXPECT_EQ(channel.Status().Message, expected);
            uint8_t buffer[1] = {};
            // After a failed open, reads and writes throw the open's message again.
            EXPECT_EQ(MessageOf([&] { channel.Read(buffer, 1, 10); }), expected);
            EXPECT_EQ(MessageOf([&] { channel.Write(buffer, 1); }), expected);
        }
        std::vector<std::string> bodies;
        for (const std::string& line : LogLines(logName)) {
            bodies.push_back(Body(line));
        }
        EXPECT_EQ(bodies, Block({Format("  e COM%d: No such file or directory", c.port)}, c.port));
    }
}

TEST_F(ComPortChannelTest, ReadAndWriteBeforeOpenRaiseAnEmptyMessage) {
    auto channel = NewChannel();
    uint8_t buffer[1] = {5};
    EXPECT_EQ(MessageOf([&] { channel->Read(buffer, 1, 10); }), "");
    // The buffer keeps its 5, showing the read is refused before anything is written into it.
    EXPECT_EQ(buffer[0], 5) << "nothing is touched before the check";
    EXPECT_EQ(MessageOf([&] { channel->Write(buffer, 1); }), "");
}

TEST_F(ComPortChannelTest, ADeviceHeldByAnotherChannelIsBusyUntilItIsReleased) {
    auto holder = Opened();
    auto second = NewChannel(false);
    EXPECT_EQ(MessageOf([&] { second->Open(); }), "COM3: Device or resource busy");
    EXPECT_EQ(second->Status().Code, -EBUSY);
    holder.reset();
    // The same channel object can open once the holder is gone.
    EXPECT_EQ(MessageOf([&] { second->Open(); }), "<no exception>");
    EXPECT_TRUE(second->Status().Success);
}

// Another program that has the line open without any lock would take the controller's answers:
// the open is refused as busy before the device is touched, and the program is named by the
// advice, under its own name in any script.
TEST_F(ComPortChannelTest, ADeviceAnotherProgramHoldsOpenWithoutALockIsRefusedAsBusy) {
    const test::TTempFolder names;
    const std::string port = names.File("порт");
    // The symlink to /bin/sleep makes the holding process run under the name порт, which the
    // holder lookup then reports in Cp1251.
    ASSERT_EQ(::symlink("/bin/sleep", port.c_str()), 0);
    {
        const test::HoldingProcess holder(Peer.SlavePath(), port);
        auto channel = NewChannel(false);
        EXPECT_EQ(MessageOf([&] { channel->Open(); }), "COM3: Device or resource busy");
        EXPECT_EQ(channel->Status().Code, -EBUSY);
        char real[PATH_MAX] = {};
        ASSERT_NE(::realpath(Peer.SlavePath().c_str(), real), nullptr);
        // Holders are looked up by the slave's resolved path.
        const std::vector<TDeviceHolder> holders = TDeviceHolders("/proc").Of(real);
        ASSERT_EQ(holders.size(), 1u);
        EXPECT_EQ(holders[0].Program, Cp1251("порт"));
        EXPECT_EQ(holders[0].Pid, holder.Pid());
    }
    auto channel = NewChannel(false);
    // Once the holding process is gone, the device opens normally.
    EXPECT_EQ(MessageOf([&] { channel->Open(); }), "<no exception>");
}

TEST_F(ComPortChannelTest, ThePortIsOpenedExclusivelyAndReleasedBeforeItIsClosed) {
    RecordingDevice device;
    ScopedSerialDevice useDevice(device);
    auto channel = Opened(false);
    EXPECT_EQ(device.LastOpenFlags, O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    EXPECT_EQ(device.Count("flock"), 1);
    EXPECT_EQ(device.Count("ioctl TIOCEXCL"), 1);
    const size_t before = device.Calls.size();
    channel->Open();
    EXPECT_EQ(device.Calls.size(), before) << "opening an open port does nothing";
    channel.reset();
    ASSERT_GE(device.Calls.size(), 2u);
    // Exclusive use is released with TIOCNXCL just before the final close.
    EXPECT_EQ(device.Calls[device.Calls.size() - 2], "ioctl TIOCNXCL");
    EXPECT_EQ(device.Calls.back(), "close");
}

TEST_F(ComPortChannelTest, OpeningAnOpenPortLogsNothing) {
    auto channel = Opened();
    channel->Open();
    channel.reset();
    EXPECT_EQ(Bodies(), Block({W("  i COM3 подключен")}));
}

TEST_F(ComPortChannelTest, AFailingStepOfTheOpenReleasesTheDevice) {
    struct Case {
        const char* call;
        int injected;
        int reported;
    };
    // A flock that would block is reported as EBUSY. Every other injected error is reported as it
    // is.
    for (const Case& c : {Case{"open", EACCES, EACCES}, Case{"flock", EWOULDBLOCK, EBUSY},
                          Case{"ioctl TIOCEXCL", ENOTTY, ENOTTY}, Case{"tcgetattr", EIO, EIO},
                          Case{"cfsetspeed", EINVAL, EINVAL}, Case{"tcsetattr", EIO, EIO},
                          Case{"tcflush", EIO, EIO}}) {
        SCOPED_TRACE(c.call);
        // Removing the log gives each case a log holding only its own block.
        std::remove(LogName);
        RecordingDevice device;
        device.Failures[c.call] = {c.injected};
        {
            ScopedSerialDevice useDevice(device);
            auto channel = NewChannel();
            const std::string expected = "COM3: " + SystemText(c.reported);
            EXPECT_EQ(MessageOf([&] { channel->Open(); }), expected);
            EXPECT_EQ(channel->Status().Code, -c.reported);
            // Every successful open is closed again. Only a failing open leaves nothing to close,
            // hence one fewer close.
            EXPECT_EQ(device.Count("close"),
                      device.Count("open") - (c.call == std::string("open")));
            channel.reset();
            EXPECT_EQ(Bodies(), Block({"  e " + expected}));
        }
        // Outside the scope the real device is used, and a clean open shows the failed step left
        // nothing held.
        EXPECT_EQ(MessageOf([&] { Opened(false); }), "<no exception>") << "the device is free";
    }
}

TEST_F(ComPortChannelTest, APathThatIsNoTerminalIsRefused) {
    TComPortChannel channel({.Port = Port,
                             .Resolver = OnePort(Port, "/dev/null"),
                             .Dcb = TerminalLine(),
                             .KeepLog = false});
    // /dev/null opens but is not a terminal, so the open fails with ENOTTY.
    EXPECT_EQ(MessageOf([&] { channel.Open(); }), "COM3: " + SystemText(ENOTTY));
}

TEST_F(ComPortChannelTest, AHangUpFailsTheReadAndEveryLaterTransfer) {
    auto channel = Opened();
    Peer.HangUp();
    uint8_t answer[7] = {};
    const std::string message = "COM3: Input/output error";
    // After a hang-up the read fails with EIO instead of waiting out the 5000 ms. The failure
    // stays in the status and in every later transfer.
    EXPECT_EQ(MessageOf([&] { channel->Read(answer, 7, 5000); }), message);
    EXPECT_FALSE(channel->Status().Success);
    EXPECT_EQ(channel->Status().Code, -EIO);
    EXPECT_EQ(channel->Status().Message, message);
    EXPECT_EQ(MessageOf([&] { channel->Read(answer, 7, 10); }), message);
    EXPECT_EQ(MessageOf([&] { channel->Write(answer, 1); }), message);
    channel.reset();
    EXPECT_EQ(Bodies(), Block({W("  i COM3 подключен"),
                               W("  i COM3 закрыт(операция: READ; err: 5 - Input/output error)")}));
}

TEST_F(ComPortChannelTest, BytesThatCameBeforeAFailedReadAreLoggedAfterTheClosingLine) {
    auto channel = Opened();
    RecordingDevice device;
    // The peer hangs up right after the first read that returns bytes, so the read's next attempt
    // fails while 3 bytes are already in the answer.
    device.AfterRead = [this](ssize_t n) {
        if (n > 0) {
            Peer.HangUp();
        }
    };
    ScopedSerialDevice useDevice(device);
    Arrive({0x20, 0x03, 0x02});
    uint8_t answer[7] = {};
    EXPECT_EQ(MessageOf([&] { channel->Read(answer, 7, 5000); }), "COM3: Input/output error");
    EXPECT_EQ(std::vector<uint8_t>(answer, answer + 3), Bytes({0x20, 0x03, 0x02}));
    channel.reset();
    // The bytes taken before the failure are logged after the closing entry.
    EXPECT_EQ(Bodies(), Block({W("  i COM3 подключен"),
                               W("  i COM3 закрыт(операция: READ; err: 5 - Input/output error)"),
                               "  > 20 03 02 "}));
}

TEST_F(ComPortChannelTest, AHangUpFailsTheWriteWhoseDataIsNotLogged) {
    auto channel = Opened();
    Peer.HangUp();
    // The failed write leaves no "<" entry, only the closing entry.
    EXPECT_EQ(MessageOf([&] { channel->Write(Request.data(), 8); }), "COM3: Input/output error");
    EXPECT_EQ(channel->Status().Code, -EIO);
    uint8_t answer[1] = {};
    EXPECT_EQ(MessageOf([&] { channel->Read(answer, 1, 10); }), "COM3: Input/output error");
    channel.reset();
    EXPECT_EQ(Bodies(),
              Block({W("  i COM3 подключен"),
                     W("  i COM3 закрыт(операция: WRITE; err: 5 - Input/output error)")}));
}

TEST_F(ComPortChannelTest, PurgeLogsAndDropsUnreadInputAfterThePendingLine) {
    auto channel = Opened();
    Arrive({0x01, 0x02, 0x03});
    // A pending sent entry is left open. Purge first writes it, then logs the unread input as
    // received and drops it.
    channel->Log("", lkSent, "20 ", false);
    channel->Purge();
    const auto bodies = Bodies();
    ASSERT_GE(bodies.size(), 2u);
    EXPECT_EQ(bodies[bodies.size() - 2], "  < 20 ");
    EXPECT_EQ(bodies.back(), "  > 01 02 03 ");
    uint8_t answer[3] = {};
    // Purge dropped the input, so nothing is left to read.
    EXPECT_EQ(channel->Read(answer, 3, 100), 0);
}

TEST_F(ComPortChannelTest, PurgeOnAClosedPortOnlyWritesThePendingLine) {
    RecordingDevice device;
    ScopedSerialDevice useDevice(device);
    auto channel = NewChannel();
    channel->Log("", lkSent, "20 ", false);
    channel->Purge();
    EXPECT_EQ(Bodies().back(), "  < 20 ");
    // On a closed port, Purge makes no device calls at all.
    EXPECT_TRUE(device.Calls.empty());
}

} // namespace
} // namespace dravik::test
