/*
 * Checks that a TComPortChannel on a pseudo-terminal's slave side carries on through passing
 * system-call failures and closes on lasting ones. Each test installs the RecordingDevice with
 * ScopedSerialDevice, gives it errno values to return for named calls, and then counts the calls
 * it saw. Tests that read port3.log first reset the channel and only then call Bodies.
 */
#include "LinkTestSupport.h"
#include "link/ComPortChannel.h"
#include "support/Messages.h"
#include "support/PseudoTerminal.h"

#include <cerrno>

#include <gtest/gtest.h>

namespace dravik::test {
namespace {

// The channel's messages name this port "COM3", and its log is port3.log.
constexpr int32_t Port = 3;
const std::vector<uint8_t> Request = {0x20, 0x03, 0x00, 0x20, 0x00, 0x01, 0x83, 0x71};
const std::vector<uint8_t> Reply = {0x20, 0x03, 0x02, 0x00, 0x01, 0xC5, 0x83};

// Each line of port3.log, reduced by Body; the tests pick entries by position.
std::vector<std::string> Bodies() {
    std::vector<std::string> bodies;
    for (const std::string& line : LogLines("port3.log")) {
        bodies.push_back(Body(line));
    }
    return bodies;
}

// The system calls under a channel fail the way a loaded or failing machine makes them fail.
class SerialFaultTest : public ::testing::Test {
protected:
    TempDir Directory;
    PseudoTerminal Peer;
    RecordingDevice Device;
    std::unique_ptr<TComPortChannel> Channel;

    // SetUp runs before each test body creates its ScopedSerialDevice, so the open goes through
    // the calls without any injected failure.
    void SetUp() override {
        Channel = std::make_unique<TComPortChannel>(TChannelSetup{
            .Port = Port, .Resolver = OnePort(Port, Peer.SlavePath()), .Dcb = TerminalLine()});
        Channel->Open();
    }
};

TEST_F(SerialFaultTest, AWriteGoesOnThroughInterruptsAFullQueueAndShortWrites) {
    ScopedSerialDevice useDevice(Device);
    // With MaxWrite at 3, the 8 bytes need at least three writes; the interrupts, the full queue
    // and the 0 entry fall among them, and the whole request must still arrive.
    Device.Failures["write"] = {EINTR, EAGAIN, 0, EINTR};
    Device.MaxWrite = 3;
    Channel->Write(Request.data(), 8);
    EXPECT_EQ(Peer.Receive(8), Request);
    // EAGAIN is not retried at once: the channel waits for the queue in poll.
    EXPECT_GE(Device.Count("poll"), 1) << "a full queue is waited for in poll";
    Channel.reset();
    const auto bodies = Bodies();
    // Although it went out in pieces, the request appears as one log body holding all 8 bytes.
    EXPECT_EQ(bodies[4], "  < 20 03 00 20 00 01 83 71 ");
}

TEST_F(SerialFaultTest, AReadGoesOnThroughInterruptsAndSpuriousWakeUps) {
    ScopedSerialDevice useDevice(Device);
    Peer.Send(Reply);
    // Waiting until the reply sits at the slave keeps the read from racing the peer's send.
    ASSERT_TRUE(Peer.AwaitQueuedAtSlave(Reply.size()));
    Device.Failures["poll"] = {EINTR};
    Device.Failures["read"] = {EINTR, EAGAIN};
    uint8_t answer[7] = {};
    // One interrupted poll, then an interrupted and an empty read, still end in all 7 bytes and a
    // successful status.
    EXPECT_EQ(Channel->Read(answer, 7, 2000), 7);
    EXPECT_EQ(std::vector<uint8_t>(answer, answer + 7), Reply);
    EXPECT_TRUE(Channel->Status().Success);
}

TEST_F(SerialFaultTest, AFailingReadClosesThePortWithItsErrorCode) {
    ScopedSerialDevice useDevice(Device);
    Peer.Send(Reply);
    ASSERT_TRUE(Peer.AwaitQueuedAtSlave(Reply.size()));
    // ENXIO is not among the retried errors: the channel closes, releases exclusive use once,
    // closes once, and keeps the negated errno as its code.
    Device.Failures["read"] = {ENXIO};
    uint8_t answer[7] = {};
    EXPECT_EQ(MessageOf([&] { Channel->Read(answer, 7, 2000); }),
              "COM3: No such device or address");
    EXPECT_EQ(Channel->Status().Code, -ENXIO);
    EXPECT_EQ(Channel->Status().Message, "COM3: No such device or address");
    EXPECT_EQ(Device.Count("ioctl TIOCNXCL"), 1);
    EXPECT_EQ(Device.Count("close"), 1);
    Channel.reset();
    EXPECT_EQ(Bodies()[4],
              W("  i COM3 закрыт(операция: READ; err: 6 - No such device or address)"));
}

TEST_F(SerialFaultTest, AWriteFailingHalfWayLogsNoData) {
    ScopedSerialDevice useDevice(Device);
    // The first piece of 3 bytes goes through and the second fails. A second Write on the closed
    // channel throws the same message and logs a plain close line. No request bytes appear among
    // the 9 bodies.
    Device.Failures["write"] = {0, EIO};
    Device.MaxWrite = 3;
    EXPECT_EQ(MessageOf([&] { Channel->Write(Request.data(), 8); }), "COM3: Input/output error");
    EXPECT_EQ(Channel->Status().Code, -EIO);
    EXPECT_EQ(MessageOf([&] { Channel->Write(Request.data(), 8); }), "COM3: Input/output error");
    Channel.reset();
    const auto bodies = Bodies();
    ASSERT_EQ(bodies.size(), 9u);
    EXPECT_EQ(bodies[4], W("  i COM3 закрыт(операция: WRITE; err: 5 - Input/output error)"));
    EXPECT_EQ(bodies[5], W("  i COM3 закрыт"));
}

TEST_F(SerialFaultTest, AFailingPurgeIsIgnored) {
    ScopedSerialDevice useDevice(Device);
    // The flush error does not change the status, and the channel still writes afterwards.
    Device.Failures["tcflush"] = {EIO};
    Channel->Purge();
    EXPECT_TRUE(Channel->Status().Success);
    Channel->Write(Request.data(), 2);
}

} // namespace
} // namespace dravik::test
