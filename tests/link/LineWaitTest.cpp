// Every wait on a line ends by itself within its bound and on a cancellation: a line that stops
// taking bytes, a drain that never ends, a peer that never stops talking, a reader beside us.
#include "LinkTestSupport.h"
#include "base/Cancellation.h"
#include "link/ComPortChannel.h"
#include "link/LineErrors.h"
#include "link/PortFailure.h"
#include "link/SerialIo.h"
#include "support/HoldingProcess.h"
#include "support/Messages.h"
#include "support/PseudoTerminal.h"
#include "support/StreamingPeer.h"
#include "support/TcpPeer.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <memory>
#include <poll.h>
#include <stdexcept>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <thread>

#include <gtest/gtest.h>

namespace dravik::test {
namespace {

using SteadyClock = std::chrono::steady_clock;

constexpr int32_t Port = 3;
constexpr int32_t FrameBytes = 256;
constexpr int StallFrames = 4000;                   // far more than a pseudo-terminal holds unread
constexpr auto Generous = std::chrono::seconds(10); // what no bound here comes near, loaded or not
constexpr auto CancelAfter = std::chrono::milliseconds(200);
constexpr uint32_t ReadLimitMs = 300;
constexpr size_t MostLoggedBytes =
    size_t{200} * 1024; // a few exchanges' worth of log, never megabytes

const char* const CutLineStart = "  i Ещё ";

std::string Stalled() {
    return "COM3: " + LineErrorText(LineStalled);
}

std::vector<std::string> Bodies() {
    std::vector<std::string> bodies;
    for (const std::string& line : LogLines("port3.log")) {
        bodies.push_back(Body(line));
    }
    return bodies;
}

size_t LogSize() {
    size_t size = 0;
    for (const std::string& line : LogLines("port3.log")) {
        size += line.size();
    }
    return size;
}

// The block ends with its closing lines, whatever came before them.
bool EndsInOrder() {
    const auto bodies = Bodies();
    const auto closing = ClosingBodies(Port);
    return bodies.size() >= closing.size() &&
           std::equal(closing.begin(), closing.end(),
                      bodies.end() - static_cast<std::ptrdiff_t>(closing.size()));
}

bool Logged(const std::string& start) {
    for (const std::string& body : Bodies()) {
        if (body.starts_with(W(start.c_str()))) {
            return true;
        }
    }
    return false;
}

// Sends a frame as the terminal does: written, then drained. False once the write failed; a
// failed drain raises.
bool SendFrame(TComPortChannel& channel) {
    const std::vector<uint8_t> frame(FrameBytes, 0x55);
    try {
        channel.Write(frame.data(), FrameBytes);
    } catch (const TPortFailure&) {
        return false;
    }
    channel.Drain();
    return true;
}

// What a reader of the answer does over a talking line, as the terminal does after a refused
// answer: reads byte by byte under the channel's limit until a read comes back short. Gives how
// long it took.
SteadyClock::duration ReadToSilence(TComPortChannel& channel) {
    const auto start = SteadyClock::now();
    channel.LimitReads(ReadLimitMs);
    uint8_t byte = 0;
    while (channel.Read(&byte, 1, 500) == 1 && SteadyClock::now() - start < Generous) {
    }
    channel.LimitReads(0);
    return SteadyClock::now() - start;
}

class LineWaitTest : public ::testing::Test {
protected:
    TempDir Directory;
    PseudoTerminal Peer;
    TCancellation Cancel;

    std::unique_ptr<TComPortChannel> Opened(uint32_t baud = 19200) {
        TDcb dcb = TerminalLine();
        dcb.BaudRate = baud;
        auto channel = std::make_unique<TComPortChannel>(
            TChannelSetup{.Port = Port,
                          .Resolver = OnePort(Port, Peer.SlavePath()),
                          .Dcb = dcb,
                          .Cancellation = &Cancel});
        channel->Open();
        return channel;
    }
};

// The master side is never read: the slave's output fills, as with a hung USB adapter.
TEST_F(LineWaitTest, ALineThatStopsTakingBytesFailsTheWriteWithinItsBound) {
    auto channel = Opened();
    int frames = 0;
    SteadyClock::duration longest{};
    try {
        for (; frames < StallFrames; ++frames) {
            const auto start = SteadyClock::now();
            const bool sent = SendFrame(*channel);
            longest = std::max(longest, SteadyClock::now() - start);
            if (!sent) {
                break;
            }
        }
    } catch (const TPortFailure& failure) {
        ADD_FAILURE() << failure.what();
    }
    ASSERT_LT(frames, StallFrames) << "the line never stalled";
    EXPECT_EQ(channel->Status().Code, -LineStalled);
    EXPECT_EQ(channel->Status().Message, Stalled());
    EXPECT_GE(longest, std::chrono::milliseconds(SendBoundMs(FrameBytes, 19200) / 2))
        << "the line is given its bound";
    EXPECT_LT(longest, Generous);
    uint8_t byte = 0;
    EXPECT_EQ(MessageOf([&] { channel->Read(&byte, 1, 10); }), Stalled());
    channel.reset();
    EXPECT_TRUE(EndsInOrder());
    EXPECT_TRUE(Logged("  i COM3 закрыт(операция: WRITE; err: " + std::to_string(LineStalled) +
                       " - адаптер не передал"));
}

// At 50 baud the bound of a frame is two minutes: only the cancellation ends the wait.
TEST_F(LineWaitTest, ACancellationFromAnotherThreadEndsAStalledWriteAtOnce) {
    auto channel = Opened(50);
    ASSERT_GT(SendBoundMs(FrameBytes, 50), 100000u);
    std::atomic<SteadyClock::time_point> cancelledAt{SteadyClock::time_point::max()};
    std::thread user([&] {
        std::this_thread::sleep_for(CancelAfter);
        cancelledAt = SteadyClock::now();
        Cancel.Cancel();
    });
    bool cancelled = false;
    try {
        for (int frame = 0; frame < StallFrames && SendFrame(*channel); ++frame) {
        }
    } catch (const TCancelled&) {
        cancelled = true;
    }
    const auto ended = SteadyClock::now();
    user.join();
    EXPECT_TRUE(cancelled);
    EXPECT_LT(ended - cancelledAt.load(), Generous);
    channel.reset();
    EXPECT_TRUE(Logged("  i Прервано пользователем"));
    EXPECT_TRUE(EndsInOrder());
}

// A queue that never empties: the drain looks at it in steps of the injected clock.
class StuckQueue : public RecordingDevice {
public:
    FakeClock& Time;
    TCancellation* CancelAtLook = nullptr;
    int Looks = 0;

    explicit StuckQueue(FakeClock& time) : Time(time) {}

    int Control(int fd, unsigned long request, void* argument) override {
        if (request != TIOCOUTQ) {
            return RecordingDevice::Control(fd, request, argument);
        }
        Calls.emplace_back("ioctl TIOCOUTQ");
        if (++Looks == 3 && CancelAtLook != nullptr) {
            CancelAtLook->Cancel();
        }
        *static_cast<int*>(argument) = FrameBytes;
        return 0;
    }
};

TEST_F(LineWaitTest, ADrainThatNeverEndsFailsAtItsBoundOrOnACancellation) {
    for (const bool cancel : {false, true}) {
        SCOPED_TRACE(cancel ? "cancelled" : "bounded");
        Cancel.Reset();
        FakeClock clock;
        ScopedClock useClock(clock);
        auto channel = Opened();
        StuckQueue device(clock);
        device.CancelAtLook = cancel ? &Cancel : nullptr;
        ScopedSerialDevice useDevice(device);
        const std::vector<uint8_t> frame(8, 0x20);
        channel->Write(frame.data(), 8);
        if (cancel) {
            EXPECT_THROW(channel->Drain(), TCancelled);
            EXPECT_EQ(device.Looks, 3);
            EXPECT_LT(clock.Tick, 3u * ReadRequestMs);
            continue;
        }
        EXPECT_EQ(MessageOf([&] { channel->Drain(); }), Stalled());
        EXPECT_EQ(channel->Status().Code, -LineStalled);
        EXPECT_EQ(channel->Status().Message, Stalled());
        const uint32_t bound = SendBoundMs(FrameBytes, 19200);
        EXPECT_GE(clock.Tick, bound);
        EXPECT_LE(clock.Tick, bound + ReadRequestMs);
        EXPECT_EQ(device.Count("tcdrain"), 0) << "a drain the system holds cannot be ended";
    }
}

// On a line that talks without end, purges and reads to silence each end within their bounds,
// and the cancellation ends a read over the talking line as over a silent one.
void ExpectNothingHeldBy(TComPortChannel& channel, TCancellation& cancel) {
    for (int attempt = 0; attempt < 3; ++attempt) {
        const auto start = SteadyClock::now();
        channel.Purge();
        EXPECT_LT(SteadyClock::now() - start, Generous);
        EXPECT_LT(ReadToSilence(channel), Generous);
    }
    channel.Purge();
    cancel.Cancel();
    uint8_t byte = 0;
    EXPECT_THROW(channel.Read(&byte, 1, 500), TCancelled);
}

TEST_F(LineWaitTest, APeerThatStreamsOnASerialLineHoldsNoPurgeNoReadAndNoLog) {
    auto channel = Opened();
    {
        StreamingPeer peer(Peer.MasterFd());
        ExpectNothingHeldBy(*channel, Cancel);
    }
    channel.reset();
    EXPECT_TRUE(Logged(CutLineStart));
    EXPECT_LT(LogSize(), MostLoggedBytes);
}

// Raw bytes, or what is no Modbus TCP header: neither ends a read, a purge or the log.
TEST_F(LineWaitTest, APeerThatStreamsOverTheNetworkHoldsNoPurgeNoReadAndNoLog) {
    for (const char* scheme : {"tcp", "modbus-tcp"}) {
        SCOPED_TRACE(scheme);
        const TcpPeer server(StreamingPeer::Stream); // its script serves one connection at a time
        Cancel.Reset();
        std::remove("port3.log");
        auto channel = std::make_unique<TComPortChannel>(TChannelSetup{
            .Port = Port,
            .Resolver =
                FixedDevice(std::string(scheme) + "://127.0.0.1:" + std::to_string(server.Port())),
            .Dcb = TerminalLine(),
            .Cancellation = &Cancel});
        channel->Open();
        ExpectNothingHeldBy(*channel, Cancel);
        channel.reset();
        EXPECT_TRUE(Logged(CutLineStart));
        EXPECT_LT(LogSize(), MostLoggedBytes);
    }
}

// Another reader of the device takes the byte between the poll and the read: the read gives 0
// bytes while the device is still there.
class StolenByte : public RecordingDevice {
public:
    int Stolen = 0;

    ssize_t Read(int fd, void* data, size_t size) override {
        if (Stolen == 0) {
            ++Stolen;
            Calls.emplace_back("read");
            return 0;
        }
        return RecordingDevice::Read(fd, data, size);
    }
};

TEST_F(LineWaitTest, AnEmptyReadOfAConnectedDeviceIsNoHangUp) {
    auto channel = Opened();
    StolenByte device;
    ScopedSerialDevice useDevice(device);
    const std::vector<uint8_t> reply = {0x20, 0x03, 0x02, 0x00, 0x01, 0xC5, 0x83};
    Peer.Send(reply);
    ASSERT_TRUE(Peer.AwaitQueuedAtSlave(reply.size()));
    uint8_t answer[7] = {};
    EXPECT_EQ(channel->Read(answer, 7, 2000), 7);
    EXPECT_EQ(device.Stolen, 1);
    EXPECT_TRUE(channel->Status().Success) << channel->Status().Message;
    EXPECT_EQ(std::vector<uint8_t>(answer, answer + 7), reply);
}

// Root's prober of new adapters opens the device past the exclusive lock and reads it: the read
// fails as busy, which names the program, rather than as an unplugged adapter.
TEST_F(LineWaitTest, AnEmptyReadWhileAnotherProgramHoldsTheDeviceIsBusy) {
    auto channel = Opened();
    std::unique_ptr<HoldingProcess> prober;
    try {
        prober = std::make_unique<HoldingProcess>(Peer.SlavePath());
    } catch (const std::runtime_error&) {
        GTEST_SKIP() << "only root opens a device past its exclusive lock";
    }
    StolenByte device;
    ScopedSerialDevice useDevice(device);
    const std::vector<uint8_t> reply = {0x20, 0x03, 0x02, 0x00, 0x01, 0xC5, 0x83};
    Peer.Send(reply);
    ASSERT_TRUE(Peer.AwaitQueuedAtSlave(reply.size()));
    uint8_t answer[7] = {};
    EXPECT_THROW(channel->Read(answer, 7, 2000), TPortFailure);
    EXPECT_EQ(channel->Status().Code, -EBUSY);
}

} // namespace
} // namespace dravik::test
