// The configuration transfer over network lines, with real parts on loopback: ser2net in raw
// TCP and in telnet RFC 2217 mode in front of the simulator's terminal, the simulator's own
// Modbus TCP server, and a proxy that delays what it relays as a distant network would.
#include "base/PortResolver.h"
#include "link/NetworkSocket.h"
#include "protocol/ConfigTransfer.h"
#include "protocol/ExceptionAnswer.h"
#include "protocol/FailureAdvice.h"
#include "protocol/Terminal.h"
#include "support/Files.h"
#include "support/Frames.h"
#include "support/Messages.h"
#include "support/Ser2net.h"
#include "support/Simulator.h"
#include "support/TcpPeer.h"
#include "support/TempDir.h"

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

#include <gtest/gtest.h>

namespace dravik {
namespace {

using test::MessageOf;
using test::Ser2net;
using test::W;

constexpr const char* NoException = "<no exception>";
constexpr int ScriptStart = 256;
constexpr int ReconnectAttempts = 5;
constexpr int ReconnectPauseMs = 200;

TTerminalConfig Sample() {
    TTerminalConfig config;
    config.Tanks[0] = {1, 10, 50, 90};
    config.Tanks[5] = {1, 10, 11, 12};
    config.Script.Assign(std::vector<std::string>{" 04 01 02", " 04 03 04", " 00"});
    return config;
}

// The system's network, but each connection takes as long to make as over a distant network:
// the handshake's round trip, which the proxy's own handshake on loopback does not have.
class SlowHandshake : public NetworkSocket {
public:
    explicit SlowHandshake(uint32_t milliseconds) : Milliseconds(milliseconds) {}

    int Connect(TSocketHandle socket, const TSocketAddress& address) override {
        std::this_thread::sleep_for(std::chrono::milliseconds(Milliseconds));
        return NetworkSocket::Connect(socket, address);
    }

private:
    uint32_t Milliseconds;
};

class NetworkTransferTest : public ::testing::Test {
protected:
    test::TempDir Dir;

    // Writes the sample through address, reads it back and compares.
    void WriteAndRead(const std::string& address) {
        SCOPED_TRACE(address);
        TTerminal terminal({.Port = 5, .Resolver = FixedDevice(address)});
        ASSERT_EQ(MessageOf([&] { WriteConfig(terminal, Sample()); }), NoException);
        TTerminalConfig read;
        // ser2net resets or refuses («Port already in use») a connection that comes while it
        // still closes the serial port of the one before; a user who meets that tries again, and
        // so does the test, a few times.
        std::string failure;
        for (int attempt = 0; attempt < ReconnectAttempts; ++attempt) {
            failure = MessageOf([&] { ReadConfig(terminal, read); });
            if (failure.find("Connection reset by peer") == std::string::npos &&
                failure.find("Port already in use") == std::string::npos) {
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(ReconnectPauseMs));
        }
        ASSERT_EQ(failure, NoException);
        terminal.Disconnect();
        EXPECT_EQ(read, Sample());
    }
};

TEST_F(NetworkTransferTest, EveryKindOfLineCarriesAWriteAndARead) {
    test::Simulator sim;
    {
        Ser2net raw(sim.Link(), false);
        WriteAndRead("tcp://127.0.0.1:" + std::to_string(raw.Port()));
    }
    {
        Ser2net telnet(sim.Link(), true);
        WriteAndRead("rfc2217://127.0.0.1:" + std::to_string(telnet.Port()));
    }
    const std::string port = std::to_string(test::FreeLoopbackPort());
    test::Simulator gateway({"--tcp", port});
    WriteAndRead(gateway.Link());
    WriteAndRead(gateway.Link() + "?unit=255");
    const std::string log = test::ReadBytes("port5.log");
    EXPECT_NE(log.find(W("Сетевая линия RFC 2217: rfc2217://127.0.0.1:")), std::string::npos);
    // The Modbus TCP header is in the log as it went: transaction, protocol 0, length, unit 32.
    EXPECT_NE(log.find("00 00 00 06 20 03 00 20 00 01"), std::string::npos);
}

TEST_F(NetworkTransferTest, ARegisterOfAllOnesCrossesTelnetBothWays) {
    test::Simulator sim;
    Ser2net telnet(sim.Link(), true);
    TTerminal terminal(
        {.Port = 5,
         .Resolver = FixedDevice("rfc2217://127.0.0.1:" + std::to_string(telnet.Port()))});
    const uint16_t ones[] = {0xFFFF, 0x00FF};
    ASSERT_EQ(MessageOf([&] { terminal.WriteRegisters(ScriptStart, 2, ones); }), NoException);
    uint16_t read[2] = {};
    ASSERT_EQ(MessageOf([&] { terminal.ReadRegisters(ScriptStart, 2, read); }), NoException);
    terminal.Disconnect();
    EXPECT_EQ(read[0], 0xFFFF);
    EXPECT_EQ(read[1], 0x00FF);
    EXPECT_EQ(sim.State().at(ScriptStart), 0xFFFF);
    // Each 0xFF went out doubled, as telnet wants.
    EXPECT_NE(test::ReadBytes("port5.log").find("FF FF FF FF 00 FF FF"), std::string::npos);
}

TEST_F(NetworkTransferTest, DistantLinesCarryATransfer) {
    struct Case {
        int RoundTripMs;
        const char* Parameters;
    };
    const Case cases[] = {{300, ""}, {600, "?timeout=1500"}};
    test::Simulator sim;
    Ser2net raw(sim.Link(), false);
    for (const Case& c : cases) {
        test::DelayProxy proxy(raw.Port(), c.RoundTripMs);
        WriteAndRead("tcp://127.0.0.1:" + std::to_string(proxy.Port()) + c.Parameters);
    }
}

// A gateway's own refusals are read by what they mean: "the device did not answer" (11) is its
// timeout and is asked again as silence is; "no path to the device" (10) stays so and is not.
// Each is named, and its advice names the gateway.
TEST_F(NetworkTransferTest, AGatewaysOwnRefusalsAreReadByWhatTheyMean) {
    constexpr size_t ReadRequestBytes = 12; // the MBAP header and a function-3 PDU
    struct Case {
        char code;
        size_t requests;
        const char* message;
        const char* advice; // the start of its last line
    };
    const Case cases[] = {
        {0x0B, 5, "Шлюз: устройство не ответило", "Шлюз Modbus TCP передал запрос"},
        {0x0A, 1, "Шлюз: нет пути к устройству", "Шлюз Modbus TCP не нашёл пути"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.code));
        std::atomic<size_t> requests = 0;
        test::TcpPeer gateway([&](int socket, const std::atomic<bool>& stopping) {
            while (!stopping) {
                const std::string got = test::ReceiveFor(socket, 50);
                if (got.size() < ReadRequestBytes) {
                    std::this_thread::sleep_for(std::chrono::milliseconds(20));
                    continue;
                }
                ++requests;
                test::SendAll(socket, got.substr(0, 4) + std::string("\0\3\x20\x83", 4) + c.code);
            }
        });
        const std::string address = "modbus-tcp://127.0.0.1:" + std::to_string(gateway.Port());
        TTerminal terminal({.Port = 5, .Resolver = FixedDevice(address)});
        uint16_t mask = 0;
        try {
            terminal.ReadRegisters(32, 1, &mask);
            ADD_FAILURE() << "the refusal went unnoticed";
        } catch (const TExceptionAnswer& e) {
            EXPECT_EQ(e.message(), W(c.message));
            const std::vector<std::string> advice =
                FailureAdvice(e, 5, FixedDevice(address), ThisHost());
            ASSERT_EQ(advice.size(), 3u);
            EXPECT_EQ(advice.front(), W("COM5 — это ") + address);
            EXPECT_EQ(advice.back().rfind(W(c.advice), 0), 0u) << advice.back();
        }
        terminal.Disconnect();
        EXPECT_EQ(requests, c.requests);
    }
}

// A device server that closes the connection in a write's quiet pause, after the controller
// acknowledged the block, leaves that block acknowledged: the exchange succeeds and the next one
// meets the lost line.
TEST_F(NetworkTransferTest, ALineLostAfterAGoodAnswerLeavesTheBlockAcknowledged) {
    const std::vector<uint8_t> answer = test::Framed(test::HexBytes("20 10 00 20 00 01"));
    test::TcpPeer server([&](int socket, const std::atomic<bool>&) {
        test::ReceiveFor(socket, 200);
        test::SendAll(socket, std::string(answer.begin(), answer.end()));
    }); // the connection ends with the script
    const std::string address = "tcp://127.0.0.1:" + std::to_string(server.Port());
    TTerminal terminal({.Port = 5, .Resolver = FixedDevice(address)});
    const uint16_t mask = 5;
    EXPECT_EQ(MessageOf([&] { terminal.WriteRegisters(32, 1, &mask); }), NoException);
    uint16_t value = 0;
    EXPECT_NE(MessageOf([&] { terminal.ReadRegisters(32, 1, &value); }), NoException);
    terminal.Disconnect();
}

// Through a local tunnel the handshake measures no delay: the first answer comes after its
// attempt gave up, and tells the line how long to wait from then on. RFC 2217's negotiation
// takes two exchanges: it runs out (and says so) over a long round trip, unless ?timeout= gives
// it the time.
TEST_F(NetworkTransferTest, ADistantLineGetsTheTimeItsAnswersTake) {
    struct Case {
        const char* Scheme;
        int RoundTripMs;
        const char* Parameters;
        uint32_t HandshakeMs; // what the connection's handshake measures
        const char* Ends;
    };
    const Case cases[] = {
        {"tcp", 550, "", 0, NoException},
        {"modbus-tcp", 550, "", 0, NoException},
        {"rfc2217", 2400, "", 0, "сервер не закончил согласование RFC 2217 в срок"},
        {"rfc2217", 2400, "?timeout=2500", 0, NoException},
        {"rfc2217", 2400, "", 1200, NoException}, // a distant network, not a tunnel
    };
    test::Simulator sim;
    const uint16_t gatewayPort = test::FreeLoopbackPort();
    test::Simulator gateway({"--tcp", std::to_string(gatewayPort)});
    for (const Case& c : cases) {
        const std::string scheme = c.Scheme;
        const bool telnet = scheme == "rfc2217";
        std::unique_ptr<Ser2net> server;
        if (scheme != "modbus-tcp") {
            server = std::make_unique<Ser2net>(sim.Link(), telnet);
        }
        test::DelayProxy proxy(server ? server->Port() : gatewayPort, c.RoundTripMs);
        const std::string address =
            scheme + "://127.0.0.1:" + std::to_string(proxy.Port()) + c.Parameters;
        SCOPED_TRACE(address);
        SlowHandshake handshake(c.HandshakeMs);
        const ScopedNetworkSocket seam(handshake);
        TTerminal terminal({.Port = 5, .Resolver = FixedDevice(address)});
        uint16_t value = 0;
        const std::string ended =
            MessageOf([&] { terminal.ReadRegisters(ScriptStart, 1, &value); });
        terminal.Disconnect();
        EXPECT_NE(ended.find(W(c.Ends)), std::string::npos) << ended;
    }
}

} // namespace
} // namespace dravik
