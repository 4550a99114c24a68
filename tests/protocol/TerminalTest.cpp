// The master against a scripted controller on a pseudo-terminal: the test writes the exact bytes
// of every answer, so each rule of the exchange is seen on the wire.
#include "protocol/Terminal.h"

#include "TerminalInside.h"
#include "link/OperationStatus.h"
#include "platform/posix/link/SerialDevice.h"
#include "support/Files.h"
#include "support/Frames.h"
#include "support/Messages.h"
#include "support/PseudoTerminal.h"
#include "support/SkippingClock.h"
#include "support/TempDir.h"
#include "support/TextCount.h"

#include <atomic>
#include <chrono>
#include <fstream>
#include <poll.h>
#include <sstream>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace dravik {
namespace {

using Bytes = std::vector<uint8_t>;
using test::Count;
using test::Framed;
using test::MessageOf;
using test::ReadBytes;
using test::W;

constexpr size_t ReadRequestLength = 8; // address, function, start, count, CRC

// A function-0x41 answer whose length byte promises more than the answer buffer holds.
Bytes OversizedReport() {
    // The length byte 0xFF is followed by 255 filler bytes, so the frame is already 259 bytes
    // before Framed. That is more than the 256 bytes a Modbus RTU frame may hold.
    Bytes frame = {0x20, 0x41, 0x00, 0xFF};
    frame.resize(frame.size() + 0xFF, 0x11);
    return Framed(frame);
}

// Answers each request of a known length with the next scripted answer; an empty answer is a
// silent controller for that attempt.
class ScriptedController {
public:
    // The worker thread starts during construction and copies the answers, but it holds the
    // pseudo-terminal by reference. The line must therefore outlive the controller, which every
    // test here ensures by declaring the controller after the fixture.
    ScriptedController(test::PseudoTerminal& line, size_t requestLength,
                       const std::vector<Bytes>& answers)
        : Worker([this, &line, requestLength, answers] {
              // Each answer is used for one request, so the worker ends after answers.size()
              // requests even if the master keeps asking.
              for (const Bytes& answer : answers) {
                  Bytes request = line.Receive(requestLength);
                  // A short read means the master stopped sending, for example after it refused or
                  // gave up. The worker then ends without recording the partial request.
                  if (request.size() < requestLength) {
                      return;
                  }
                  Requests.push_back(std::move(request));
                  // With no answer sent, the master sees only silence on that attempt.
                  if (!answer.empty()) {
                      line.Send(answer);
                  }
              }
          }) {}
    // Joining here stops the worker thread from outliving the pseudo-terminal and the Requests
    // vector it writes to.
    ~ScriptedController() {
        if (Worker.joinable()) {
            Worker.join();
        }
    }

    // Valid once the exchange is over and the worker has been joined.
    const std::vector<Bytes>& Seen() {
        // Only the worker writes Requests, so the join has to come before the read. It blocks
        // until every scripted answer is used or a request comes up short.
        if (Worker.joinable()) {
            Worker.join();
        }
        return Requests;
    }

private:
    // Requests is declared before Worker, so it is constructed before the thread that pushes into
    // it starts.
    std::vector<Bytes> Requests;
    std::thread Worker;
};

class TerminalTest : public ::testing::Test {
protected:
    test::TempDir Dir; // the link log lands in the current directory
    test::PseudoTerminal Line;
    std::string Device; // what the terminal's port stands for
    // The resolver reads Device each time it is asked, so a test can change Device before Connect
    // to point the terminal at another path.
    TTerminal Terminal{{.Resolver = [this](int32_t) { return Device; }}};

    // Device is filled from the pseudo-terminal in SetUp. Requests made without an explicit
    // Connect therefore find the slave side.
    void SetUp() override { Device = Line.SlavePath(); }

    // Disconnects first, so the log is read only after the terminal has closed its port. Later
    // exchanges in the same test then connect again.
    std::string Log() {
        Terminal.Disconnect();
        return ReadBytes("port1.log");
    }

    // Every received byte of the log, its lines joined.
    static std::string ReceivedHex(const std::string& log) {
        // Received lines are marked " > " and sent lines " < ", as the log checks in the first
        // test show.
        const std::string mark = " > ";
        std::string hex;
        for (size_t p = log.find(mark); p != std::string::npos; p = log.find(mark, p + 1)) {
            const size_t from = p + mark.size();
            // For a line " > 20 03 02 00 05 C4 40 \r\n" this appends "20 03 02 00 05 C4 40 ",
            // trailing space included. If no "\r\n" follows, the rest of the log is taken.
            hex += log.substr(from, log.find("\r\n", from) - from);
        }
        return hex;
    }

    // Reads one register starting at 32 (0x0020 on the wire) and returns what MessageOf reports,
    // which is "<no exception>" on success.
    std::string ReadOne(uint16_t& value) {
        return MessageOf([&] { Terminal.ReadRegisters(32, 1, &value); });
    }
};

// Address 0x20, function 3, start 0x0020, count 0x0001, then the CRC bytes 0x83 0x71.
const Bytes ReadOneRequest = {0x20, 0x03, 0x00, 0x20, 0x00, 0x01, 0x83, 0x71};
// A function-3 answer with byte count 2 and a single register value of 0x0005.
const Bytes AnswerFive = {0x20, 0x03, 0x02, 0x00, 0x05, 0xC4, 0x40};

TEST_F(TerminalTest, ReadsOneRegisterWithTheBytesOfTheWire) {
    ScriptedController controller(Line, ReadRequestLength, {AnswerFive});
    uint16_t value = 0;
    EXPECT_EQ(ReadOne(value), "<no exception>");
    EXPECT_EQ(value, 5);
    // No Connect is called; the read itself opens the port, and the port stays open afterwards.
    EXPECT_TRUE(Terminal.IsConnected()); // an exchange without Connect connects and stays
    ASSERT_EQ(controller.Seen().size(), 1u);
    EXPECT_EQ(controller.Seen()[0], ReadOneRequest);
    const std::string log = Log();
    EXPECT_NE(log.find(" < 20 03 00 20 00 01 83 71 \r\n"), std::string::npos) << log;
    EXPECT_NE(log.find(" > 20 03 02 00 05 C4 40 \r\n"), std::string::npos) << log;
    // The mark logged before each repeated attempt must be absent, because the first attempt
    // succeeded.
    EXPECT_EQ(Count(log, W("Дубль")), 0);
}

TEST_F(TerminalTest, WritesRegistersAndWaitsForSilenceAfterTheEcho) {
    // The write request is 11 bytes: address, function, start (2), count (2), byte count, one
    // register (2) and CRC (2). The answer echoes start 0x0020 and count 1.
    ScriptedController controller(Line, 11, {{0x20, 0x10, 0x00, 0x20, 0x00, 0x01, 0x06, 0xB2}});
    const uint16_t value = 5;
    EXPECT_EQ(MessageOf([&] { Terminal.WriteRegisters(32, 1, &value); }), "<no exception>");
    ASSERT_EQ(controller.Seen().size(), 1u);
    EXPECT_EQ(controller.Seen()[0],
              (Bytes{0x20, 0x10, 0x00, 0x20, 0x00, 0x01, 0x02, 0x00, 0x05, 0xF5, 0x62}));
}

// Counts the write() calls of the channel; every call still goes to the system.
class TWriteCounter : public SerialDevice {
public:
    // Atomic because the counter is read on the test thread while the device may be driven
    // elsewhere.
    std::atomic<int> Calls{0};

    // Counts the call and then passes it to the base device unchanged, so the bytes still reach
    // the pseudo-terminal.
    ssize_t Write(int fd, const void* data, size_t size) override {
        ++Calls;
        return SerialDevice::Write(fd, data, size);
    }
};

// A slave ends a frame at 3.5 characters of silence: address, PDU and CRC leave in one write(),
// and the peer's first read after the first byte holds the whole frame.
TEST_F(TerminalTest, EachRequestLeavesInOneWriteAndArrivesWhole) {
    const struct {
        const char* name;
        bool write;
        Bytes request;
        Bytes answer;
    } cases[] = {
        {"read", false, ReadOneRequest, AnswerFive},
        {"write",
         true,
         {0x20, 0x10, 0x00, 0x20, 0x00, 0x01, 0x02, 0x00, 0x05, 0xF5, 0x62},
         {0x20, 0x10, 0x00, 0x20, 0x00, 0x01, 0x06, 0xB2}},
    };
    TWriteCounter counter;
    const ScopedSerialDevice scoped(counter);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes firstRead;
        // The peer waits for the first byte on the master side and takes only what is available at
        // that moment. A request split over several writes would show up as a short firstRead.
        std::thread peer([&] {
            pollfd first{Line.MasterFd(), POLLIN, 0};
            ::poll(&first, 1, test::PseudoTerminal::DefaultDeadlineMs);
            firstRead = Line.Available();
            Line.Send(c.answer);
        });
        // Reset per case, so only the writes of this exchange are counted.
        counter.Calls = 0;
        uint16_t value = 5;
        const std::string message = MessageOf([&] {
            c.write ? Terminal.WriteRegisters(32, 1, &value)
                    : Terminal.ReadRegisters(32, 1, &value);
        });
        peer.join();
        EXPECT_EQ(message, "<no exception>");
        // Exactly one write per request, whether it is the 8-byte read or the 11-byte write.
        EXPECT_EQ(counter.Calls, 1);
        EXPECT_EQ(firstRead, c.request);
        const std::string sent =
            BytesToHex(c.request.data(), static_cast<int32_t>(c.request.size()));
        EXPECT_NE(Log().find(" < " + sent + "\r\n"), std::string::npos);
        // Removed so the next case's log holds only its own exchange.
        std::remove("port1.log");
    }
}

TEST_F(TerminalTest, RetriesTimeoutsAndMalformedAnswersFiveTimes) {
    struct Case {
        const char* name;
        Bytes answer;
        const char* message;
    };
    // Every case fails the same way five times. "only the address" sends one byte and then falls
    // silent, so it ends like "silent" rather than as malformed. "bad CRC" differs from AnswerFive
    // only in its last byte.
    const Case cases[] = {
        {"silent", {}, "Таймаут"},
        {"bad CRC", {0x20, 0x03, 0x02, 0x00, 0x05, 0xC4, 0x41}, "Неверный формат"},
        {"other address", Framed({0x21, 0x03, 0x02, 0x00, 0x05}), "Неверный формат"},
        {"only the address", {0x20}, "Таймаут"},
        {"longer than asked", Framed({0x20, 0x03, 0x04, 0x00, 0x05, 0x00, 0x06}),
         "Неверный формат"},
        {"0x41 longer than the buffer", OversizedReport(), "Неверный формат"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Five identical answers, one per attempt; the worker ends once all five are used.
        ScriptedController controller(Line, ReadRequestLength, std::vector<Bytes>(5, c.answer));
        uint16_t value = 0;
        EXPECT_EQ(ReadOne(value), W(c.message));
        EXPECT_EQ(controller.Seen().size(), 5u);
        const std::string log = Log();
        // Five attempts give four repeat marks, and the last one carries attempt number 5.
        EXPECT_EQ(Count(log, W("Дубль")), 4);
        EXPECT_NE(log.find(W(" i Дубль 5\r\n")), std::string::npos);
        std::remove("port1.log");
    }
}

TEST_F(TerminalTest, AnAnswerOnTheThirdAttemptSucceeds) {
    // Two silent attempts come first, so the answer arrives on the third request.
    ScriptedController controller(Line, ReadRequestLength, {{}, {}, AnswerFive});
    uint16_t value = 0;
    EXPECT_EQ(ReadOne(value), "<no exception>");
    EXPECT_EQ(value, 5);
    const std::string log = Log();
    EXPECT_EQ(Count(log, W("Дубль")), 2);
    // Two repeats were logged, and the last one is numbered 3, matching the attempt that
    // succeeded.
    EXPECT_NE(log.find(W(" i Дубль 3\r\n")), std::string::npos);
}

TEST_F(TerminalTest, ExceptionAnswersAreNotRetried) {
    struct Case {
        uint8_t code;
        const char* message;
    };
    // These are Modbus exception codes: 1 to 4 are the basic ones, 10 is the gateway path code,
    // and 7 is used here as a code the master has no name for, so its message carries the number.
    for (const Case& c :
         {Case{1, "Функция не поддерживается"}, Case{2, "Неверный адрес"},
          Case{3, "Неверное значение"}, Case{4, "Отказ устройства"},
          Case{10, "Шлюз: нет пути к устройству"}, Case{7, "Неизвестная ошибка: 7"}}) {
        SCOPED_TRACE(c.code);
        // The function byte 0x83 is function 3 with the exception bit 0x80 set.
        ScriptedController controller(Line, ReadRequestLength, {Framed({0x20, 0x83, c.code})});
        uint16_t value = 0;
        EXPECT_EQ(ReadOne(value), W(c.message));
        EXPECT_EQ(controller.Seen().size(), 1u);
        EXPECT_EQ(Count(Log(), W("Дубль")), 0);
        std::remove("port1.log");
    }
}

// A busy controller (exception 6, or 5: taken and still being carried out) is asked again after
// pauses that double from 200 ms; a gateway whose controller did not answer (11) is asked again
// as silence is. Busy for good, the exchange ends by the name of the code.
TEST_F(TerminalTest, BusyAnswersBackOffAndAGatewaysSilenceIsRetried) {
    // Codes 6 and 5 lead to the doubling pauses, while 11 is handled as silence.
    const Bytes busy = Framed({0x20, 0x83, 0x06});
    const Bytes taken = Framed({0x20, 0x83, 0x05});
    const Bytes gatewaySilent = Framed({0x20, 0x83, 0x0B});
    struct Case {
        const char* name;
        std::vector<Bytes> answers;
        const char* message;
        std::vector<uint32_t> pauses;
    };
    // Four pauses for five answers: no pause follows the last attempt. After a silent attempt the
    // pause is 100 ms, and the busy back-off still starts at 200 ms, as "silent, then busy" shows.
    const Case cases[] = {
        {"busy four times",
         {busy, busy, busy, busy, AnswerFive},
         "<no exception>",
         {200, 400, 800, 1600}},
        {"taken, then busy", {taken, busy, AnswerFive}, "<no exception>", {200, 400}},
        {"silent, then busy", {{}, busy, AnswerFive}, "<no exception>", {100, 200}},
        {"busy for good", std::vector<Bytes>(5, busy), "Устройство занято", {200, 400, 800, 1600}},
        {"gateway's silence",
         std::vector<Bytes>(5, gatewaySilent),
         "Шлюз: устройство не ответило",
         {100, 100, 100, 100}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The pauses of the exchange are compared against clock.Pauses in milliseconds.
        test::SkippingClock clock;
        const ScopedClock skipping(clock);
        ScriptedController controller(Line, ReadRequestLength, c.answers);
        uint16_t value = 0;
        EXPECT_EQ(ReadOne(value), W(c.message));
        EXPECT_EQ(controller.Seen().size(), c.answers.size());
        EXPECT_EQ(clock.Pauses, c.pauses);
        // Each case starts from a closed port, so no state carries over between cases.
        Terminal.Disconnect();
        std::remove("port1.log");
    }
}

TEST_F(TerminalTest, ExceptionTwoHasItsOwnWireBytes) {
    // The exception frame is written out with its literal CRC bytes 0x90 0xFB instead of being
    // built with Framed.
    ScriptedController controller(Line, ReadRequestLength, {{0x20, 0x83, 0x02, 0x90, 0xFB}});
    uint16_t value = 0;
    EXPECT_EQ(ReadOne(value), W("Неверный адрес"));
}

TEST_F(TerminalTest, AReadAnswerWithoutAllItsRegistersIsRetriedAndLeavesTheValues) {
    // Asked for three registers: the missing ones would come from the CRC and older bytes.
    const struct {
        const char* name;
        Bytes answer;
    } cases[] = {
        {"one register of three", Framed({0x20, 0x03, 0x02, 0x00, 0x05})},
        {"an exception of code 0", Framed({0x20, 0x83, 0x00})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedController controller(Line, ReadRequestLength, std::vector<Bytes>(5, c.answer));
        // The 0xAAAA fill shows whether any value was written from the rejected answer.
        uint16_t values[3] = {0xAAAA, 0xAAAA, 0xAAAA};
        // A read of three registers expects a byte count of 6. Byte count 2, or an exception with
        // code 0, is reported as malformed after all five attempts.
        EXPECT_EQ(MessageOf([&] { Terminal.ReadRegisters(32, 3, values); }), W("Неверный формат"));
        EXPECT_EQ(controller.Seen().size(), 5U);
        EXPECT_EQ(values[0], 0xAAAA);
        EXPECT_EQ(values[2], 0xAAAA);
        std::remove("port1.log");
    }
}

TEST_F(TerminalTest, AWriteAnsweredByAnExceptionOfCodeZeroSucceeds) {
    // Function 0x90 is write function 0x10 with the exception bit. For a write, code 0 is accepted
    // as success, unlike the read case above.
    ScriptedController controller(Line, 11, {Framed({0x20, 0x90, 0x00})});
    const uint16_t value = 5;
    EXPECT_EQ(MessageOf([&] { Terminal.WriteRegisters(32, 1, &value); }), "<no exception>");
    EXPECT_EQ(controller.Seen().size(), 1u);
}

TEST_F(TerminalTest, AnAnswerToAnotherRequestIsMalformedAndRetried) {
    // Every answer has a good CRC; none answers the request that was sent.
    const Bytes writeRequest = {0x20, 0x10, 0x00, 0x20, 0x00, 0x01, 0x02, 0x00, 0x05, 0xF5, 0x62};
    const struct {
        const char* name;
        bool write;
        Bytes answer;
    } cases[] = {
        {"read answered by function 4", false, Framed({0x20, 0x04, 0x02, 0x12, 0x34})},
        {"read answered with a byte count of 4", false,
         Framed({0x20, 0x03, 0x04, 0x12, 0x34, 0x56, 0x78})},
        {"read answered by an exception of function 4", false, Framed({0x20, 0x84, 0x02})},
        {"write answered for another start", true, Framed({0x20, 0x10, 0x00, 0x21, 0x00, 0x01})},
        {"write answered for another count", true, Framed({0x20, 0x10, 0x00, 0x20, 0x00, 0x02})},
        {"write answered by function 3", true, Framed({0x20, 0x03, 0x00, 0x20, 0x00, 0x01})},
        {"write answered by a read's exception", true, Framed({0x20, 0x83, 0x02})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The write request's 11 bytes decide how much the controller reads per attempt; reads
        // take 8.
        ScriptedController controller(Line, c.write ? writeRequest.size() : ReadRequestLength,
                                      std::vector<Bytes>(5, c.answer));
        uint16_t value = 5;
        const std::string message = MessageOf([&] {
            c.write ? Terminal.WriteRegisters(32, 1, &value)
                    : Terminal.ReadRegisters(32, 1, &value);
        });
        EXPECT_EQ(message, W("Неверный формат"));
        EXPECT_EQ(controller.Seen().size(), 5u);
        EXPECT_EQ(Count(Log(), W("Дубль")), 4);
        std::remove("port1.log");
    }
}

TEST_F(TerminalTest, AnEchoOfTheRequestIsSkippedAndIsNeverTheAnswer) {
    const Bytes writeRequest = {0x20, 0x10, 0x00, 0x20, 0x00, 0x01, 0x02, 0x00, 0x05, 0xF5, 0x62};
    const Bytes writeAnswer = {0x20, 0x10, 0x00, 0x20, 0x00, 0x01, 0x06, 0xB2};
    // Joins two frames. It is used to put the echoed request in front of the real answer within a
    // single send.
    const auto then = [](Bytes first, const Bytes& second) {
        first.insert(first.end(), second.begin(), second.end());
        return first;
    };
    const struct {
        const char* name;
        bool write;
        Bytes answer; // sent for each of five attempts
        const char* message;
    } cases[] = {
        {"read behind an echo", false, then(ReadOneRequest, AnswerFive), "<no exception>"},
        {"write behind an echo", true, then(writeRequest, writeAnswer), "<no exception>"},
        {"read with only an echo", false, ReadOneRequest, "Таймаут"},
        {"write with only an echo", true, writeRequest, "Таймаут"},
        {"write answered by its own request cut short", true,
         Bytes(writeRequest.begin(), writeRequest.begin() + 8), "Неверный формат"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Only cases that succeed send a single answer; the failing ones repeat theirs for all
        // five attempts.
        const bool succeeds = std::string(c.message) == "<no exception>";
        ScriptedController controller(Line, c.write ? writeRequest.size() : ReadRequestLength,
                                      std::vector<Bytes>(succeeds ? 1 : 5, c.answer));
        uint16_t value = 5;
        const std::string message = MessageOf([&] {
            c.write ? Terminal.WriteRegisters(32, 1, &value)
                    : Terminal.ReadRegisters(32, 1, &value);
        });
        // "<no exception>" is compared as a plain string, while the failure messages go through W.
        EXPECT_EQ(message, succeeds ? c.message : W(c.message));
        // Joins the worker, so every attempt is finished before the log is read.
        controller.Seen();
        // The link log shows the echo as it came, with the answer behind it, on every attempt.
        std::string received;
        // The expected received hex is the whole sent answer, echo included, once per attempt. It
        // relies on each line's trailing space so that the concatenated lines match.
        for (size_t i = 0; i < (succeeds ? 1u : 5u); ++i) {
            received += BytesToHex(c.answer.data(), static_cast<int32_t>(c.answer.size()));
        }
        const std::string log = Log();
        EXPECT_EQ(ReceivedHex(log), received) << log;
        std::remove("port1.log");
    }
}

TEST_F(TerminalTest, AHangUpInTheMiddleRaisesThePortMessage) {
    std::thread peer([this] {
        // The request is read in full before anything is answered.
        Line.Receive(ReadRequestLength);
        // The master drains its output before it reads; a hang-up inside that drain would fail
        // the write instead, so the answer starts once the master is surely reading.
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        Line.Send({0x20, 0x03});
        Line.HangUp();
    });
    uint16_t value = 0;
    const std::string message = ReadOne(value);
    peer.join();
    // The message starts with the port's name "COM1: ", even though the resolver maps that port to
    // the pseudo-terminal path.
    EXPECT_EQ(message.rfind("COM1: ", 0), 0u) << message;
    const std::string log = Log();
    EXPECT_NE(log.find(W("COM1 закрыт(операция: READ; err: ")), std::string::npos) << log;
    // The lost line ends the first attempt; the second one's write meets the closed port.
    EXPECT_EQ(Count(log, W("Дубль")), 1) << log;
    EXPECT_EQ(Count(log, W("Завершено")), 1);
}

TEST_F(TerminalTest, CountsOutsideModbusLimitsAreRefusedBeforeSending) {
    std::vector<uint16_t> values(200);
    // The limits are 125 registers for a read and 123 for a write. 126, 124 and 0 are each one
    // step outside them, and values holds 200 entries so that no count runs past the buffer.
    EXPECT_EQ(MessageOf([&] { Terminal.ReadRegisters(0, 126, values.data()); }),
              W("Неверное число регистров: 126 (допустимо 1..125)"));
    EXPECT_EQ(MessageOf([&] { Terminal.WriteRegisters(0, 124, values.data()); }),
              W("Неверное число регистров: 124 (допустимо 1..123)"));
    EXPECT_EQ(MessageOf([&] { Terminal.ReadRegisters(0, 0, values.data()); }),
              W("Неверное число регистров: 0 (допустимо 1..125)"));
    // Refusals happen before any connect, so the port stays closed and the line receives nothing.
    EXPECT_FALSE(Terminal.IsConnected());
    EXPECT_TRUE(Line.Available().empty());
}

TEST_F(TerminalTest, AFailedConnectLeavesAChannelThatTheNextConnectReplaces) {
    Device = "/nonexistent/tty";
    // The message carries the system error text after the port's name.
    EXPECT_EQ(MessageOf([&] { Terminal.Connect(); }), "COM1: No such file or directory");
    // After the failed open, a channel is left in place with a reply timeout of 0.
    EXPECT_TRUE(Terminal.IsConnected());
    EXPECT_EQ(TTerminalInside::ReplyTimeout(Terminal), 0);
    Device = Line.SlavePath();
    EXPECT_EQ(MessageOf([&] { Terminal.Connect(); }), "<no exception>");
    // The second Connect replaces that channel, and the reply timeout becomes 500.
    EXPECT_EQ(TTerminalInside::ReplyTimeout(Terminal), 500);
}

} // namespace
} // namespace dravik
