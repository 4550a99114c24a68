// dravik_cli stopped by a signal in the middle of its work, and dravik_cli in a Russian locale:
// the command ends in order (exit status 128 + the signal, the link log block complete, the
// line free for the next user) and every text keeps its code page.
#include "StateHome.h"
#include "base/Text.h"
#include "support/CliProcess.h"
#include "support/Files.h"
#include "support/OrdinaryOpen.h"
#include "support/PseudoTerminal.h"
#include "support/Simulator.h"
#include "support/StreamingPeer.h"
#include "support/TcpPeer.h"
#include "support/TempDir.h"
#include "support/TextCount.h"

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace dravik::test {
namespace {

class CliInterruptTest : public ::testing::Test {
protected:
    StateHome State;
    TempDir Dir;
};

TEST_F(CliInterruptTest, ASignalEndsTheCommandInOrderWithItsOwnStatus) {
    std::ofstream("good.cfg", std::ios::binary)
        << "<configure><tanks><item index=\"0\" active=\"1\" hmin=\"10\" hmax=\"50\" "
           "hhigh=\"90\"/></tanks><script><item> 04 01 02</item></script></configure>";
    struct Case {
        int signal;
        int status;
    };
    const Case signals[] = {{SIGINT, 130}, {SIGTERM, 143}, {SIGHUP, 129}};
    // A controller that never answers keeps a read waiting; one that sends its answers a byte
    // every 150 ms is stopped in the middle of a write, with part of an answer received: its
    // first answer takes 1.2 s, the whole write about 5 s, so 1.5 s leaves a loaded machine room.
    struct Scenario {
        const char* name;
        std::vector<std::string> simulator;
        std::vector<std::string> command;
        int afterOpenMs;
    };
    const Scenario scenarios[] = {
        {"silent read", {"--fault", "silent"}, {"read"}, 300},
        {"trickled write", {"--fault", "trickle=150"}, {"write", "good.cfg"}, 1500},
    };
    for (const Scenario& s : scenarios) {
        for (const Case& c : signals) {
            SCOPED_TRACE(std::string(s.name) + ", signal " + std::to_string(c.signal));
            // A simulator of its own: an interrupted write leaves the rest of an answer trickling
            // onto the line, which would spoil the next command's first attempts.
            Simulator sim(s.simulator);
            std::remove("port1.log");
            std::vector<std::string> arguments = s.command;
            arguments.insert(arguments.end(), {"--port", "1", "--device", sim.Link()});
            const pid_t cli = StartCli(arguments);
            ASSERT_TRUE(AwaitInFile("port1.log", Cp1251("COM1 подключен")));
            std::this_thread::sleep_for(std::chrono::milliseconds(s.afterOpenMs));
            ::kill(cli, c.signal);
            EXPECT_EQ(AwaitExit(cli), c.status);
            EXPECT_EQ(ReadBytes("cli.err"), "Прервано.\n");
            const std::string log = ReadBytes("port1.log");
            const size_t interrupted = log.find(Cp1251("  i Прервано пользователем\r\n"));
            const size_t closed = log.find(Cp1251("  i COM1 закрыт\r\n"));
            ASSERT_NE(interrupted, std::string::npos) << log;
            EXPECT_LT(interrupted, closed) << log;
            EXPECT_EQ(Count(log, Cp1251("Завершено")), 1) << log;
            EXPECT_EQ(log.find(Cp1251("закрыт(")), std::string::npos) << log;
            if (s.command[0] == std::string("write")) {
                EXPECT_NE(log.find("  > 20 "), std::string::npos) << "no answer byte logged";
            }
            EXPECT_EQ(OpenAsOrdinaryUser(sim.Link()), 0);
        }
    }
}

// A line that stopped taking bytes ends the command by itself, within the write's bound, with
// what was seen and what to do; a signal ends it sooner. A peer that never stops talking, on a
// serial line or over the network, holds neither the command nor its log.
TEST_F(CliInterruptTest, ALineThatStallsOrStreamsEndsByItselfOrOnASignal) {
    PseudoTerminal stalled;
    stalled.FillSlaveOutput();
    PseudoTerminal talking;
    const StreamingPeer onSerial(talking.MasterFd());
    const TcpPeer onNetwork(StreamingPeer::Stream);
    const std::string network = "tcp://127.0.0.1:" + std::to_string(onNetwork.Port());
    struct Scenario {
        const char* name;
        std::string device;
        int signal; // 0: none
        int status;
    };
    const Scenario scenarios[] = {
        {"stalled", stalled.SlavePath(), 0, 1},
        {"stalled, interrupted", stalled.SlavePath(), SIGINT, 130},
        {"streaming", talking.SlavePath(), SIGTERM, 143},
        {"streaming over tcp", network, SIGINT, 130},
    };
    for (const Scenario& s : scenarios) {
        SCOPED_TRACE(s.name);
        std::remove("port1.log");
        const pid_t cli = StartCli({"read", "--port", "1", "--device", s.device});
        ASSERT_TRUE(AwaitInFile("port1.log", Cp1251("COM1 подключен")));
        if (s.signal != 0) {
            // Within the stalled write's bound of a second, well after the write began.
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            ::kill(cli, s.signal);
        }
        EXPECT_EQ(AwaitExit(cli), s.status);
        const std::string log = ReadBytes("port1.log");
        EXPECT_EQ(Count(log, Cp1251("Завершено")), 1) << log.substr(0, 2000);
        EXPECT_LT(log.size(), size_t{1} << 20) << "a talking peer's bytes are cut from the log";
        if (s.signal != 0) {
            EXPECT_EQ(ReadBytes("cli.err"), "Прервано.\n");
            continue;
        }
        const std::string err = ReadBytes("cli.err");
        EXPECT_EQ(err.substr(0, err.find('\n') + 1),
                  "COM1: адаптер не передал данные в линию за отведённое время.\n");
        EXPECT_NE(err.find("Отключите адаптер от компьютера и подключите снова."),
                  std::string::npos)
            << err;
    }
}

TEST_F(CliInterruptTest, AFailedOpenInARussianLocaleKeepsEachTextsCodePage) {
    const std::string command = std::string("LC_ALL=ru_RU.UTF-8 ") + DRAVIK_BIN_DIR +
                                "/dravik_cli read --device /nonexistent/tty >cli.out 2>cli.err";
    const int raw = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(raw));
    EXPECT_EQ(WEXITSTATUS(raw), 1);
    if (std::system("locale -a 2>/dev/null | grep -qix ru_RU.utf8") != 0) {
        GTEST_SKIP() << "ru_RU.UTF-8 is not generated (scripts/install-deps.sh does it)";
    }
    // The system's Russian text, in UTF-8 on the terminal and in Windows-1251 in the log.
    const std::string russian = "COM1: Нет такого файла или каталога";
    const std::string err = ReadBytes("cli.err");
    EXPECT_EQ(err.substr(0, err.find('\n') + 1), russian + ".\n") << "the advice follows";
    EXPECT_NE(ReadBytes("port1.log").find(Cp1251(russian) + "\r\n"), std::string::npos);
}

} // namespace
} // namespace dravik::test
