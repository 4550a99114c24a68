// The search for the controller: the simulator on one line, a silent peer on another, a line
// another process holds and a device that cannot be set up, all mapped through the port map.
#include "protocol/ControllerProbe.h"

#include "base/Clock.h"
#include "link/LineErrors.h"
#include "link/SerialPorts.h"
#include "protocol/FailureAdvice.h"
#include "protocol/ReplyTimeout.h"
#include "support/Files.h"
#include "support/HoldingProcess.h"
#include "support/Messages.h"
#include "support/PseudoTerminal.h"
#include "support/Simulator.h"
#include "support/StreamingPeer.h"
#include "support/TcpPeer.h"
#include "support/TempDir.h"
#include "support/TextCount.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <thread>

#include <gtest/gtest.h>

namespace dravik::test {
namespace {

const std::vector<uint8_t> ProbeRequest = {0x20, 0x03, 0x00, 0x20, 0x00, 0x01, 0x83, 0x71};

// Time stands still for the lines: a silent line holds its probe until the search is cancelled,
// so a test sees which probes wait at the same moment whatever the load of the machine.
class TStoppedClock : public Clock {
public:
    uint32_t TickCount() override { return 0; }
    LocalTime Now() override { return SystemClock().Now(); }
    void Sleep(uint32_t milliseconds) override { SystemClock().Sleep(milliseconds); }
};

class ControllerProbeTest : public ::testing::Test {
protected:
    TempDir Dir;
    std::map<int32_t, std::string> Map;

    TPortResolver Resolver() const {
        return [map = Map](int32_t n) { return map.contains(n) ? map.at(n) : std::string(); };
    }

    // The listed devices that the map names: the machine's own lines are no concern here.
    std::vector<TSerialPort> MappedPorts() const {
        std::vector<TSerialPort> ports = ListSerialPorts(Resolver());
        std::erase_if(ports, [](const TSerialPort& port) { return port.Numbers.empty(); });
        return ports;
    }

    static const TProbeResult& Of(const std::vector<TProbeResult>& results, int32_t number) {
        const auto found = std::find_if(results.begin(), results.end(),
                                        [&](const TProbeResult& r) { return r.Number == number; });
        if (found == results.end()) {
            throw std::runtime_error("no result for COM" + std::to_string(number));
        }
        return *found;
    }
};

TEST_F(ControllerProbeTest, FindsTheSimulatorNotTheSilentPeerAndReportsTheOthers) {
    Simulator sim;
    PseudoTerminal silent;
    PseudoTerminal busy;
    HoldingProcess holder(busy.SlavePath());
    std::ofstream(Dir.File("not-a-line")) << "";
    Map = {{5, sim.Link()},
           {6, silent.SlavePath()},
           {7, Dir.File("not-a-line")},
           {8, busy.SlavePath()}};

    const std::vector<TSerialPort> ports = MappedPorts();
    ASSERT_EQ(ports.size(), 4u);
    std::vector<size_t> reported;
    const std::vector<TProbeResult> results =
        ScanForController(ports, Resolver(), nullptr,
                          [&](size_t index, const TProbeResult&) { reported.push_back(index); });

    std::sort(reported.begin(), reported.end()); // they end in any order, each once
    EXPECT_EQ(reported, (std::vector<size_t>{0, 1, 2, 3}));
    EXPECT_TRUE(Of(results, 5).Answered);
    EXPECT_FALSE(Of(results, 6).Answered);
    EXPECT_EQ(Of(results, 6).Message, W("Таймаут"));
    // A failure carries the advice a command's failure would get; an answer needs none.
    EXPECT_TRUE(Of(results, 5).Advice.empty());
    EXPECT_EQ(Of(results, 6).Advice,
              FailureAdvice(TReplyTimeout(), 6, FixedDevice(silent.SlavePath()), ThisHost()));
    EXPECT_FALSE(Of(results, 6).Advice.empty());
    EXPECT_TRUE(Of(results, 7).Probed);
    EXPECT_FALSE(Of(results, 7).Answered);
    EXPECT_EQ(Of(results, 7).Message, "COM7: Inappropriate ioctl for device");
    EXPECT_FALSE(Of(results, 8).Probed) << "a held line is not touched";
    EXPECT_EQ(Of(results, 8).Message, W("занят: sleep (pid ") + std::to_string(holder.Pid()) + ")");

    // One request each, in the log of the number the line was probed as.
    EXPECT_EQ(Count(ReadBytes(Dir.File("port5.log")), "< 20 03 00 20 00 01 83 71"), 1);
    EXPECT_EQ(Count(ReadBytes(Dir.File("port6.log")), "< 20 03 00 20 00 01 83 71"), 1);
    EXPECT_EQ(Count(ReadBytes(Dir.File("port6.log")), W("Дубль")), 0);
    // Each block ends with how its probe ended; a line that did not open says why once.
    EXPECT_EQ(Count(ReadBytes(Dir.File("port5.log")), W(" i Контроллер отвечает\r\n")), 1);
    EXPECT_EQ(Count(ReadBytes(Dir.File("port6.log")), W(" e Таймаут\r\n")), 1);
    EXPECT_EQ(Count(ReadBytes(Dir.File("port7.log")), " e COM7: Inappropriate ioctl"), 1);
    EXPECT_FALSE(std::filesystem::exists(Dir.File("port8.log")));
}

TEST_F(ControllerProbeTest, ADeviceWithoutANumberIsProbedAsTheNextFreeOneFrom97) {
    Simulator sim;
    PseudoTerminal silent;
    Map = {{97, "/dev/ttyUSB7"}};
    std::vector<TSerialPort> ports(2);
    ports[0].Device = silent.SlavePath();
    ports[1].Device = sim.Link();
    const std::vector<TProbeResult> results = ScanForController(ports, Resolver());
    ASSERT_EQ(results.size(), 2u);
    EXPECT_EQ(results[0].Number, 98);
    EXPECT_EQ(results[1].Number, 99);
    EXPECT_TRUE(results[1].Answered);
    EXPECT_NE(ReadBytes(Dir.File("port99.log")).find("COM99"), std::string::npos);
}

// The probes wait on their lines together, at most MostProbesAtOnce of them; a cancellation
// ends those under way in order and skips the one that had no thread yet.
TEST_F(ControllerProbeTest, ProbesTheLinesAtOnceAndStopsThemAllWhenCancelled) {
    TStoppedClock stopped;
    const ScopedClock scoped(stopped);
    std::vector<std::unique_ptr<PseudoTerminal>> lines;
    for (size_t i = 0; i <= MostProbesAtOnce; ++i) {
        lines.push_back(std::make_unique<PseudoTerminal>());
        Map[static_cast<int32_t>(10 + i)] = lines.back()->SlavePath();
    }
    const std::vector<TSerialPort> ports = MappedPorts();
    ASSERT_EQ(ports.size(), lines.size());
    TCancellation cancellation;
    std::vector<TProbeResult> results;
    std::thread search([&] { results = ScanForController(ports, Resolver(), &cancellation); });
    for (size_t i = 0; i < MostProbesAtOnce; ++i) {
        EXPECT_EQ(lines[i]->Receive(ProbeRequest.size()), ProbeRequest) << "COM" << 10 + i;
    }
    cancellation.Cancel();
    search.join();

    ASSERT_EQ(results.size(), lines.size());
    for (size_t i = 0; i < MostProbesAtOnce; ++i) {
        SCOPED_TRACE(results[i].Number);
        EXPECT_TRUE(results[i].Probed);
        EXPECT_EQ(results[i].Message, W("Прервано"));
        const std::string log = ReadBytes(Dir.File("port" + std::to_string(10 + i) + ".log"));
        EXPECT_NE(log.find(W("Прервано пользователем")), std::string::npos) << log;
    }
    const TProbeResult& last = results.back();
    EXPECT_FALSE(last.Probed);
    EXPECT_EQ(last.Message, W("Прервано"));
    EXPECT_TRUE(lines.back()->Available().empty());
    EXPECT_FALSE(std::filesystem::exists(Dir.File("port" + std::to_string(last.Number) + ".log")));
}

// Only a whole echo followed by silence is an adapter without a controller; a peer plays each
// line's far end.
TEST_F(ControllerProbeTest, TellsAnEchoFollowedBySilenceFromOtherLines) {
    const std::vector<uint8_t> halfEcho(ProbeRequest.begin(), ProbeRequest.begin() + 4);
    std::vector<uint8_t> echoAndByte = ProbeRequest;
    echoAndByte.push_back(0x20);
    struct Case {
        const char* Name;
        std::vector<uint8_t> Reply;
        bool EchoAlone;
        const char* Message;
    };
    const Case cases[] = {
        {"the whole echo, then silence", ProbeRequest, true,
         "адаптер отвечает эхом, контроллер не отвечает"},
        {"nothing at all", {}, false, "Таймаут"},
        {"half the echo", halfEcho, false, "Неверный формат"},
        {"the echo and a byte of an answer", echoAndByte, false, "Таймаут"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        PseudoTerminal line;
        std::thread peer([&] {
            if (line.Receive(ProbeRequest.size()) == ProbeRequest && !c.Reply.empty()) {
                line.Send(c.Reply);
            }
        });
        const TProbeResult result = ProbeController(line.SlavePath(), 12);
        peer.join();
        EXPECT_TRUE(result.Probed);
        EXPECT_FALSE(result.Answered);
        EXPECT_EQ(result.EchoAlone, c.EchoAlone);
        EXPECT_EQ(result.Message, W(c.Message));
    }
}

TEST_F(ControllerProbeTest, ReportsTheSimulatorsEchoingLineAsAnAdapterWithoutAController) {
    Simulator adapter({"--fault", "echo", "--fault", "silent"});
    Map = {{9, adapter.Link()}};
    const std::vector<TProbeResult> results = ScanForController(MappedPorts(), Resolver());
    ASSERT_EQ(results.size(), 1u);
    EXPECT_TRUE(results[0].EchoAlone);
    EXPECT_EQ(results[0].Message, W("адаптер отвечает эхом, контроллер не отвечает"));
    // The echo is in the log as it came.
    EXPECT_EQ(Count(ReadBytes(Dir.File("port9.log")), "> 20 03 00 20 00 01 83 71"), 1);
}

// A probe of a line that talks without end, or that takes no bytes, ends by itself within the
// exchange's bounds, as «Проверить» and `scan` must.
TEST_F(ControllerProbeTest, ALineThatStreamsOrStallsEndsItsProbe) {
    PseudoTerminal talking;
    const StreamingPeer onSerial(talking.MasterFd());
    const TcpPeer onNetwork(StreamingPeer::Stream);
    PseudoTerminal stalled;
    stalled.FillSlaveOutput();
    const std::string network = "tcp://127.0.0.1:" + std::to_string(onNetwork.Port());
    for (const auto& [number, device] : std::map<int32_t, std::string>{
             {12, talking.SlavePath()}, {13, network}, {14, stalled.SlavePath()}}) {
        SCOPED_TRACE(device);
        const auto start = std::chrono::steady_clock::now();
        const TProbeResult result = ProbeController(device, number);
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
        EXPECT_TRUE(result.Probed);
        EXPECT_FALSE(result.Answered);
        EXPECT_LT(std::filesystem::file_size(Dir.File("port" + std::to_string(number) + ".log")),
                  std::uintmax_t{1} << 20);
        if (device == stalled.SlavePath()) {
            EXPECT_NE(result.Message.find(LineErrorText(LineStalled)), std::string::npos)
                << result.Message;
        }
    }
}

// A device server that refuses a second client says so and closes, before the request or after
// it: the one attempt of a probe reports the refusal with its advice, as a command does, and
// takes the banner for no malformed answer and the close for no silence.
TEST_F(ControllerProbeTest, ADeviceServersRefusalIsReportedAsARefusal) {
    const std::string banner = "Port already in use\r\n";
    for (const bool afterRequest : {false, true}) {
        SCOPED_TRACE(afterRequest);
        TcpPeer server([&](int socket, const std::atomic<bool>&) {
            if (afterRequest) {
                ReceiveFor(socket, 200);
            }
            SendAll(socket, banner);
        });
        const TProbeResult result =
            ProbeController("tcp://127.0.0.1:" + std::to_string(server.Port()), 5);
        EXPECT_FALSE(result.Answered);
        EXPECT_NE(result.Message.find(W("сервер отказал в соединении: «Port already in use»")),
                  std::string::npos)
            << result.Message;
        ASSERT_EQ(result.Advice.size(), 2u);
        EXPECT_EQ(result.Advice[1].rfind(W("Сервер закрыл соединение, не ответив"), 0), 0u)
            << result.Advice[1];
    }
}

TEST_F(ControllerProbeTest, ProbesNothingOnceCancelled) {
    PseudoTerminal first;
    PseudoTerminal second;
    Map = {{10, first.SlavePath()}, {11, second.SlavePath()}};
    TCancellation cancellation;
    cancellation.Cancel();
    const std::vector<TProbeResult> results =
        ScanForController(MappedPorts(), Resolver(), &cancellation);
    ASSERT_EQ(results.size(), 2u);
    for (const TProbeResult& result : results) {
        EXPECT_FALSE(result.Probed);
        EXPECT_EQ(result.Message, W("Прервано"));
    }
    EXPECT_FALSE(std::filesystem::exists(Dir.File("port10.log")));
    EXPECT_FALSE(std::filesystem::exists(Dir.File("port11.log")));
}

} // namespace
} // namespace dravik::test
