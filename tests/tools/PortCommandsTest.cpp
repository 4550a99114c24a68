// `dravik_cli ports` and `dravik_cli scan` against simulators on pseudo-terminals that the port map
// names: one answering, one silent, one held by another program, and a device that is no line.
#include "base/Text.h"
#include "support/CliProcess.h"
#include "support/Files.h"
#include "support/HoldingProcess.h"
#include "support/PseudoTerminal.h"
#include "support/Simulator.h"
#include "support/TcpPeer.h"
#include "support/TempDir.h"

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

namespace dravik::test {
namespace {

// What a script sees in the JSON output: the program reads it with Python's own parser and prints
// the fields asked for, one entry a line, for the entries with a COM number from first to last.
std::string JsonFields(const std::string& fields, int first = 5, int last = 8) {
    const std::string script = "import json, sys\n"
                               "for e in json.load(open('cli.out')):\n"
                               "    if e['port'] is not None and " +
                               std::to_string(first) + " <= e['port'] <= " + std::to_string(last) +
                               ":\n"
                               "        print(' '.join(str(e[f]) for f in '" +
                               fields + "'.split()))\n";
    std::ofstream("fields.py") << script;
    const int raw = std::system("python3 fields.py >fields.out 2>&1");
    const bool ran = WIFEXITED(raw) && WEXITSTATUS(raw) == 0;
    return ran ? ReadBytes("fields.out") : "python3 failed: " + ReadBytes("fields.out");
}

std::string Final(const std::string& path) {
    return std::filesystem::canonical(path).string();
}

class PortCommandsTest : public ::testing::Test {
protected:
    TempDir Dir;
    Simulator Answering;
    Simulator Silent{{"--fault", "silent"}};
    Simulator Busy{{"--fault", "silent"}};
    HoldingProcess Holder{Busy.Link()};

    PortCommandsTest() {
        std::ofstream("not-a-line") << "";
        std::ofstream("ports.ini")
            << "[ports]\r\ncom5=" << Answering.Link() << "\r\ncom6=" << Silent.Link()
            << "\r\ncom7=" << Dir.File("not-a-line") << "\r\ncom8=" << Busy.Link() << "\r\n";
    }

    std::string HeldBy() const { return "sleep (pid " + std::to_string(Holder.Pid()) + ")"; }
};

TEST_F(PortCommandsTest, PortsListsTheMappedLinesWithTheirNumbersAndStates) {
    const CliRun table = Cli("ports --settings ports.ini");
    EXPECT_EQ(table.status, 0) << table.err;
    EXPECT_EQ(table.out.rfind("COM   DEVICE", 0), 0u) << table.out;
    for (const std::string& row :
         {"COM5  " + Final(Answering.Link()), "COM6  " + Final(Silent.Link()),
          "COM7  " + Dir.File("not-a-line"), "COM8  " + Final(Busy.Link())}) {
        EXPECT_NE(table.out.find(row), std::string::npos) << row << " in\n" << table.out;
    }
    EXPECT_NE(table.out.find("занят: " + HeldBy() + "\n"), std::string::npos) << table.out;

    const CliRun json = Cli("--json --settings ports.ini ports"); // options may come first
    EXPECT_EQ(json.status, 0) << json.err;
    EXPECT_EQ(JsonFields("port device state reason"),
              "5 " + Final(Answering.Link()) + " free None\n" + "6 " + Final(Silent.Link()) +
                  " free None\n" + "7 " + Dir.File("not-a-line") + " free None\n" + "8 " +
                  Final(Busy.Link()) + " held " + HeldBy() + "\n");
}

// A network line of the map is listed with its kind, an address that cannot be read with what
// it is, in UTF-8 like every other text of the output: the JSON is read by a strict parser.
TEST_F(PortCommandsTest, PortsListsTheMapsNetworkLinesInUtf8) {
    std::ofstream("network.ini") << "[ports]\r\ncom9=udp://nowhere:1\r\n"
                                    "com10=rfc2217://10.0.0.7:4001\r\n";
    const CliRun table = Cli("ports --settings network.ini");
    EXPECT_EQ(table.status, 0) << table.err;
    EXPECT_NE(table.out.find("неверный адрес"), std::string::npos) << table.out;
    const CliRun json = Cli("ports --json --settings network.ini");
    EXPECT_EQ(json.status, 0) << json.err;
    EXPECT_EQ(JsonFields("port device model", 9, 10),
              "9 udp://nowhere:1 неверный адрес\n10 rfc2217://10.0.0.7:4001 RFC 2217\n");
}

TEST_F(PortCommandsTest, ScanFindsTheSimulatorAndReportsTheOthers) {
    const CliRun scan = Cli("scan --settings ports.ini");
    EXPECT_EQ(scan.status, 0) << scan.err;
    EXPECT_EQ(scan.out, "COM5  " + Final(Answering.Link()) + "\n");
    for (const std::string& line :
         {"COM6 " + Final(Silent.Link()) + ": Таймаут.\n",
          Dir.File("not-a-line") + ": COM7: Inappropriate ioctl for device.\n",
          "COM8 " + Final(Busy.Link()) + ": занят: " + HeldBy() + "\n"}) {
        EXPECT_NE(scan.err.find(line), std::string::npos) << line << " in\n" << scan.err;
    }
    EXPECT_NE(ReadBytes("port5.log").find("COM5"), std::string::npos);
    EXPECT_NE(ReadBytes("port6.log").find("COM6"), std::string::npos);

    const CliRun json = Cli("scan --json --settings ports.ini");
    EXPECT_EQ(json.status, 0) << json.err;
    EXPECT_EQ(JsonFields("port probed answered"),
              "5 True True\n6 True False\n7 True False\n8 False False\n");
}

// The probes' logs go where --log-dir says, and a folder that cannot take them stops the scan
// before any device is asked.
TEST_F(PortCommandsTest, ScanLogsItsProbesInTheFolderGiven) {
    std::ofstream("one.ini") << "[ports]\r\ncom5=" << Answering.Link() << "\r\n";
    std::filesystem::create_directory("logs");
    const CliRun scan = Cli("scan --settings one.ini --log-dir logs");
    EXPECT_EQ(scan.status, 0) << scan.err;
    EXPECT_NE(ReadBytes("logs/port5.log").find("COM5"), std::string::npos);
    EXPECT_FALSE(std::filesystem::exists("port5.log"));

    const CliRun refused = Cli("scan --settings one.ini --log-dir not-a-line");
    EXPECT_EQ(refused.status, 1);
    EXPECT_EQ(refused.out, "");
    EXPECT_EQ(refused.err.rfind("Cannot write the log folder \"not-a-line\".", 0), 0u)
        << refused.err;
    EXPECT_FALSE(std::filesystem::exists("port5.log"));
}

TEST_F(PortCommandsTest, ScanGivesStatusOneWhenNoControllerAnswers) {
    std::ofstream("silent.ini") << "[ports]\r\ncom6=" << Silent.Link() << "\r\n";
    const CliRun scan = Cli("scan --settings silent.ini");
    EXPECT_EQ(scan.status, 1);
    EXPECT_EQ(scan.out, "");
    EXPECT_NE(scan.err.find("no controller answered\n"), std::string::npos) << scan.err;
}

// Twenty lines that never answer beside the simulator: every one is asked, the simulator is
// found, and the lines are printed in the order of their numbers however their probes ended.
TEST_F(PortCommandsTest, ScanAsksManySilentLinesAndFindsTheSimulator) {
    constexpr int SilentLines = 20;
    constexpr int FirstNumber = 10;
    constexpr int SimulatorNumber = FirstNumber + SilentLines;
    std::vector<std::unique_ptr<PseudoTerminal>> silent;
    std::ofstream many("many.ini");
    many << "[ports]\r\n";
    for (int i = 0; i < SilentLines; ++i) {
        silent.push_back(std::make_unique<PseudoTerminal>());
        many << "com" << FirstNumber + i << '=' << silent.back()->SlavePath() << "\r\n";
    }
    many << "com" << SimulatorNumber << '=' << Answering.Link() << "\r\n";
    many.close();

    const CliRun scan = Cli("scan --settings many.ini");
    EXPECT_EQ(scan.status, 0) << scan.err;
    EXPECT_EQ(scan.out,
              "COM" + std::to_string(SimulatorNumber) + "  " + Final(Answering.Link()) + "\n");
    size_t previous = 0;
    for (int i = 0; i < SilentLines; ++i) {
        const std::string line = "COM" + std::to_string(FirstNumber + i) + " " +
                                 Final(silent[static_cast<size_t>(i)]->SlavePath()) +
                                 ": Таймаут.\n";
        const size_t at = scan.err.find(line);
        ASSERT_NE(at, std::string::npos) << line << " in\n" << scan.err;
        EXPECT_GE(at, previous) << line << " out of order in\n" << scan.err;
        previous = at;
        const std::string log = ReadBytes("port" + std::to_string(FirstNumber + i) + ".log");
        EXPECT_NE(log.find("< 20 03 00 20 00 01 83 71"), std::string::npos) << log;
    }

    const CliRun json = Cli("scan --json --settings many.ini");
    EXPECT_EQ(json.status, 0) << json.err;
    std::string expected;
    for (int i = 0; i < SilentLines; ++i) {
        expected += std::to_string(FirstNumber + i) + " True False\n";
    }
    expected += std::to_string(SimulatorNumber) + " True True\n";
    EXPECT_EQ(JsonFields("port probed answered", FirstNumber, SimulatorNumber), expected);
}

// An adapter that echoes every request with nothing behind it is told apart from a dead line.
TEST_F(PortCommandsTest, ScanReportsAnEchoingLineAsAnAdapterWithoutAController) {
    Simulator adapter{{"--fault", "echo", "--fault", "silent"}};
    std::ofstream("echo.ini") << "[ports]\r\ncom5=" << adapter.Link()
                              << "\r\ncom6=" << Silent.Link() << "\r\n";
    const CliRun scan = Cli("scan --settings echo.ini");
    EXPECT_EQ(scan.status, 1);
    EXPECT_EQ(scan.out, "");
    const std::string echoing =
        "COM5 " + Final(adapter.Link()) + ": адаптер отвечает эхом, контроллер не отвечает.\n";
    EXPECT_NE(scan.err.find(echoing), std::string::npos) << scan.err;
    EXPECT_NE(scan.err.find("COM6 " + Final(Silent.Link()) + ": Таймаут.\n"), std::string::npos)
        << scan.err;

    const CliRun json = Cli("scan --json --settings echo.ini");
    EXPECT_EQ(json.status, 1);
    EXPECT_EQ(JsonFields("port answered echo_only message"),
              "5 False True адаптер отвечает эхом, контроллер не отвечает\n"
              "6 False False Таймаут\n");
}

// Each refusal names what is wrong, with the commands' lines below, as for the other commands.
TEST_F(PortCommandsTest, UsageErrorsGiveStatusTwo) {
    struct Case {
        const char* arguments;
        const char* fault;
    };
    const Case cases[] = {
        {"ports --bogus", "unknown option --bogus"},
        {"scan extra", "scan takes no FILE"},
        {"ports --settings=ports.ini -- extra", "ports takes no FILE"},
        {"scan --settings", "--settings wants a value"},
        {"scan --log-dir", "--log-dir wants a value"},
        {"ports --log-dir x", "ports takes no --log-dir"},
        {"ports -p 5", "ports takes no --port"},
        {"scan --device=/dev/null", "scan takes no --device"},
        {"scan -o x", "-o belongs to read"},
        {"read --settings ports.ini", "--settings belongs to ports and scan"},
        {"history --settings=ports.ini", "--settings belongs to ports and scan"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments);
        const CliRun run = Cli(c.arguments);
        EXPECT_EQ(run.status, 2);
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(run.err.rfind("dravik_cli: " + std::string(c.fault) + "\n\nUsage:", 0), 0u)
            << run.err;
    }
    EXPECT_NE(Cli("--help").out.find("dravik_cli scan [--json]"), std::string::npos);
    EXPECT_NE(Cli("scan --bogus --help").out.find("dravik_cli scan [--json]"), std::string::npos);
}

// The lines of a listing that name this test's own devices. The machine's own lines are listed
// too, and another test's command may hold one of them between two listings.
std::string OwnRows(const std::string& listing, const std::vector<std::string>& devices) {
    std::istringstream lines(listing);
    std::string own;
    for (std::string line; std::getline(lines, line);) {
        for (const std::string& device : devices) {
            if (line.find(device) != std::string::npos) {
                own += line + "\n";
                break;
            }
        }
    }
    return own;
}

// ports and scan take their options as every command does: joined by "=" or as the next
// argument, before or after the command, shortened while unambiguous, "--" ending them.
TEST_F(PortCommandsTest, EveryFormOfTheirOptionsMeansTheSame) {
    const std::vector<std::string> own = {Final(Answering.Link()), Final(Silent.Link()),
                                          Dir.File("not-a-line"), Final(Busy.Link())};
    const CliRun table = Cli("ports --settings ports.ini");
    ASSERT_EQ(table.status, 0) << table.err;
    const CliRun json = Cli("ports --json --settings ports.ini");
    ASSERT_EQ(json.status, 0) << json.err;
    struct Case {
        const char* arguments;
        const CliRun& reference;
    };
    const Case cases[] = {
        {"ports --settings=ports.ini", table},
        {"--settings=ports.ini ports --", table},
        {"ports --json --settings=ports.ini --", json},
        {"--settings ports.ini --json -- ports", json},
        {"ports --sett=ports.ini --js", json},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments);
        const CliRun run = Cli(c.arguments);
        EXPECT_EQ(run.status, 0) << run.err;
        const std::string rows = OwnRows(run.out, own);
        EXPECT_EQ(std::count(rows.begin(), rows.end(), '\n'), std::ssize(own)) << run.out;
        EXPECT_EQ(rows, OwnRows(c.reference.out, own));
    }
}

TEST_F(PortCommandsTest, ScanTakesTheLogFolderInEveryForm) {
    std::ofstream("one.ini") << "[ports]\r\ncom5=" << Answering.Link() << "\r\n";
    std::filesystem::create_directory("logs");
    for (const char* arguments :
         {"scan --log-dir=logs --settings=one.ini", "--log-dir=logs --settings one.ini scan --",
          "scan --settings=one.ini --log-d logs"}) {
        SCOPED_TRACE(arguments);
        std::filesystem::remove("logs/port5.log");
        const CliRun scan = Cli(arguments);
        EXPECT_EQ(scan.status, 0) << scan.err;
        EXPECT_EQ(scan.out, "COM5  " + Final(Answering.Link()) + "\n");
        EXPECT_NE(ReadBytes("logs/port5.log").find("COM5"), std::string::npos);
    }
    EXPECT_FALSE(std::filesystem::exists("port5.log"));
}

TEST_F(PortCommandsTest, ASignalStopsTheScanInOrder) {
    PseudoTerminal quiet;
    std::ofstream("silent.ini") << "[ports]\r\ncom6=" << Silent.Link()
                                << "\r\ncom7=" << quiet.SlavePath() << "\r\n";
    const pid_t cli = StartCli({"scan", "--settings", "silent.ini"});
    // Both probes wait for answers that do not come; the signal ends both.
    ASSERT_TRUE(AwaitInFile("port6.log", Cp1251("COM6 подключен")));
    ASSERT_TRUE(AwaitInFile("port7.log", Cp1251("COM7 подключен")));
    ::kill(cli, SIGINT);
    EXPECT_EQ(AwaitExit(cli), 130);
    EXPECT_EQ(ReadBytes("cli.out"), "");
    EXPECT_NE(ReadBytes("cli.err").find("Прервано.\n"), std::string::npos) << ReadBytes("cli.err");
    for (const char* log : {"port6.log", "port7.log"}) {
        EXPECT_NE(ReadBytes(log).find(Cp1251("закрыт")), std::string::npos) << log;
    }
}

// The port map's network lines are listed and probed with the devices: a Modbus TCP gateway that
// answers, and an address where nothing listens.
TEST(PortCommandsNetworkTest, NetworkLinesAreListedAndProbed) {
    TempDir dir;
    Simulator gateway({"--tcp", std::to_string(FreeLoopbackPort())});
    const std::string nobody = "tcp://127.0.0.1:" + std::to_string(FreeLoopbackPort());
    std::ofstream("net.ini") << "[ports]\r\ncom9=" << gateway.Link() << "\r\ncom10=" << nobody
                             << "\r\n";
    const CliRun table = Cli("ports --settings net.ini");
    EXPECT_EQ(table.status, 0) << table.err;
    EXPECT_NE(table.out.find("COM9   " + gateway.Link()), std::string::npos) << table.out;
    EXPECT_NE(table.out.find("Modbus TCP"), std::string::npos) << table.out;
    EXPECT_NE(table.out.find("COM10  " + nobody), std::string::npos) << table.out;

    const CliRun scan = Cli("scan --settings net.ini");
    EXPECT_NE(scan.out.find("COM9  " + gateway.Link() + "\n"), std::string::npos)
        << scan.out << scan.err;
    EXPECT_NE(scan.err.find("COM10 (" + nobody + "): Connection refused"), std::string::npos)
        << scan.err;
}

} // namespace
} // namespace dravik::test
