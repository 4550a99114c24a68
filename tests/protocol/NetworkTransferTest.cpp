// The configuration transfer over network lines, with real parts on loopback: ser2net in raw
// TCP and in telnet RFC 2217 mode in front of the simulator's terminal, the simulator's own
// Modbus TCP server, and a proxy that delays what it relays as a distant network would.
#include "base/PortResolver.h"
#include "protocol/ConfigTransfer.h"
#include "protocol/Terminal.h"
#include "support/Files.h"
#include "support/Messages.h"
#include "support/Simulator.h"
#include "support/TcpPeer.h"
#include "support/TempDir.h"
#include "support/TempFolder.h"

#include <chrono>
#include <csignal>
#include <fstream>
#include <netinet/in.h>
#include <stdexcept>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include <gtest/gtest.h>

namespace dravik {
namespace {

using test::MessageOf;
using test::W;

constexpr const char* NoException = "<no exception>";
constexpr const char* Ser2netProgram = "/usr/sbin/ser2net";
constexpr int StartDeadlineMs = 20000;
constexpr int ScriptStart = 256;

// Whether something listens on the loopback port.
bool Listens(uint16_t port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const bool connected =
        ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    ::close(fd);
    return connected;
}

// ser2net for the life of the object, serving device on a free loopback port: raw TCP, or
// telnet with RFC 2217. Its configuration is written by the test.
class Ser2net {
public:
    Ser2net(const std::string& device, bool rfc2217) : Listening(test::FreeLoopbackPort()) {
        const std::string config = Folder.File("ser2net.yaml");
        std::ofstream(config) << "connection: &sim\n"
                              << "  accepter: " << (rfc2217 ? "telnet(rfc2217),tcp" : "tcp")
                              << ",127.0.0.1," << Listening << "\n"
                              << "  connector: serialdev," << device << ",19200n81,local\n"
                              << "  options:\n    kickolduser: false\n    mdns: false\n";
        Pid = ::fork();
        if (Pid == 0) {
            ::execl(Ser2netProgram, Ser2netProgram, "-n", "-u", "-c", config.c_str(), "-P",
                    Folder.File("ser2net.pid").c_str(), static_cast<char*>(nullptr));
            ::_exit(127);
        }
        const auto deadline =
            std::chrono::steady_clock::now() + std::chrono::milliseconds(StartDeadlineMs);
        while (!Listens(Listening)) {
            if (std::chrono::steady_clock::now() > deadline) {
                throw std::runtime_error("ser2net did not start");
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }
    ~Ser2net() {
        ::kill(Pid, SIGTERM);
        ::waitpid(Pid, nullptr, 0);
    }
    Ser2net(const Ser2net&) = delete;
    Ser2net& operator=(const Ser2net&) = delete;

    uint16_t Port() const { return Listening; }

private:
    test::TTempFolder Folder;
    uint16_t Listening;
    pid_t Pid = -1;
};

constexpr int ReconnectAttempts = 5;
constexpr int ReconnectPauseMs = 200;

TTerminalConfig Sample() {
    TTerminalConfig config;
    config.Tanks[0] = {1, 10, 50, 90};
    config.Tanks[5] = {1, 10, 11, 12};
    config.Script.Assign(std::vector<std::string>{" 04 01 02", " 04 03 04", " 00"});
    return config;
}

class NetworkTransferTest : public ::testing::Test {
protected:
    test::TempDir Dir;

    // Writes the sample through address, reads it back and compares.
    void WriteAndRead(const std::string& address) {
        SCOPED_TRACE(address);
        TTerminal terminal({.Port = 5, .Resolver = FixedDevice(address)});
        ASSERT_EQ(MessageOf([&] { WriteConfig(terminal, Sample()); }), NoException);
        TTerminalConfig read;
        // ser2net resets a connection that comes while it still closes the serial port of the
        // one before; a user who meets that tries again, and so does the test, a few times.
        std::string failure;
        for (int attempt = 0; attempt < ReconnectAttempts; ++attempt) {
            failure = MessageOf([&] { ReadConfig(terminal, read); });
            if (failure.find("Connection reset by peer") == std::string::npos) {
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

} // namespace
} // namespace dravik
