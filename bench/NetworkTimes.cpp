// Times configuration transfers through a network line: ser2net as a device server in raw TCP
// mode in front of the paced simulator, with a round trip added by a delaying proxy. Each figure
// stands beside its floor, the serial one and one round trip for each exchange, and the read
// beside the same read through a socat pty in front of the same proxy, the way such lines were
// reached before the program spoke TCP itself.
#include "ResultTable.h"
#include "RunCount.h"
#include "Samples.h"
#include "WireFloor.h"
#include "WrittenConfigs.h"
#include "base/Exception.h"
#include "base/PortResolver.h"
#include "base/Text.h"
#include "protocol/ConfigTransfer.h"
#include "protocol/Terminal.h"
#include "support/Ser2net.h"
#include "support/Simulator.h"
#include "support/TcpPeer.h"
#include "support/TempDir.h"

#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

using namespace dravik;
using namespace dravik::bench;

constexpr int DefaultRuns = 3;
constexpr int RoundTripsMs[] = {0, 20, 100, 300};
constexpr double Goal = 1.05; // within 5 % of the floor with its round trips
constexpr int ReadExchanges = 3;
constexpr int WriteExchanges = 9; // its read before, the three blocks, its read-back
// Between two connections, untimed: ser2net resets a connection that comes while it still
// closes the serial port of the one before.
constexpr int SettleMs = 300;
constexpr int StartDeadlineMs = 20000;
constexpr int StartLookMs = 20;
constexpr const char* Figure = "10";

double NowMs() {
    return std::chrono::duration<double, std::milli>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// socat holding a pty whose other end is a TCP connection to the port, with TCP_NODELAY, for
// the life of the object.
class TSocatPty {
public:
    TSocatPty(uint16_t port, std::string link) : Link(std::move(link)) {
        const std::string pty = "pty,link=" + Link + ",raw,echo=0";
        const std::string tcp = "tcp:127.0.0.1:" + std::to_string(port) + ",nodelay";
        Pid = ::fork();
        if (Pid == 0) {
            ::execlp("socat", "socat", pty.c_str(), tcp.c_str(), static_cast<char*>(nullptr));
            ::_exit(127);
        }
        const double deadline = NowMs() + StartDeadlineMs;
        while (!std::filesystem::exists(Link)) {
            if (NowMs() > deadline) {
                throw std::runtime_error("socat did not start (is it installed?)");
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(StartLookMs));
        }
    }
    ~TSocatPty() {
        ::kill(Pid, SIGTERM);
        ::waitpid(Pid, nullptr, 0);
    }
    TSocatPty(const TSocatPty&) = delete;
    TSocatPty& operator=(const TSocatPty&) = delete;

    const std::string& Path() const { return Link; }

private:
    std::string Link;
    pid_t Pid = -1;
};

// The runs of one transfer and the message of the last one that failed.
struct TRuns {
    TSamples WallMs;
    int Failed = 0;
    std::string Message;
};

// Each run on a connection of its own, as a user's command makes one.
template <typename F>
void TimeRun(const std::string& line, TRuns& runs, F&& transfer) {
    std::this_thread::sleep_for(std::chrono::milliseconds(SettleMs));
    TTerminal terminal({.Port = 5, .Resolver = FixedDevice(line)});
    const double start = NowMs();
    try {
        transfer(terminal);
        runs.WallMs.Add(NowMs() - start);
    } catch (const Exception& e) {
        ++runs.Failed;
        runs.Message = Cp1251ToUtf8(e.message());
    }
}

TRuns TimeReads(const std::string& line, int count) {
    TRuns runs;
    for (int i = 0; i < count; ++i) {
        TimeRun(line, runs, [](TTerminal& terminal) {
            TTerminalConfig config;
            ReadConfig(terminal, config);
        });
    }
    return runs;
}

// A connection made and closed, nothing sent: what every transfer's time holds besides its
// exchanges (the handshake, the device server opening its serial port).
TSamples TimeConnections(const std::string& line, int count) {
    TSamples times;
    for (int i = 0; i < count; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(SettleMs));
        TTerminal terminal({.Port = 5, .Resolver = FixedDevice(line)});
        const double start = NowMs();
        terminal.Connect();
        terminal.Disconnect();
        times.Add(NowMs() - start);
    }
    return times;
}

// The two configurations in turn, each over the other, after an untimed first write.
TRuns TimeWrites(const std::string& line, int count) {
    TRuns first;
    TimeRun(line, first, [](TTerminal& terminal) { WriteConfig(terminal, WrittenConfig(false)); });
    TRuns runs;
    for (int i = 0; i < count; ++i) {
        TimeRun(line, runs, [&](TTerminal& terminal) {
            if (WriteConfig(terminal, WrittenConfig(i % 2 == 0)).empty()) {
                throw Exception("the write found nothing to write");
            }
        });
    }
    return runs;
}

void Print(const std::string& name, const TRuns& runs, const TFloor& serial, int exchanges,
           int roundTripMs) {
    const double floor = serial.Ms + exchanges * roundTripMs;
    const std::string failed = runs.Failed == 0 ? ""
                                                : " (" + std::to_string(runs.Failed) +
                                                      " runs failed: " + runs.Message + ")";
    if (runs.WallMs.Empty()) {
        PrintRow({Figure, name + failed, "failed", "—", Milliseconds(floor), "—", "—"});
        return;
    }
    const TSamples ratios = runs.WallMs.DividedBy(floor);
    PrintRow({Figure, name + failed, Milliseconds(runs.WallMs.Median()),
              MillisecondRange(runs.WallMs),
              Milliseconds(floor) + " (" + Milliseconds(serial.Ms) + " serial floor + " +
                  std::to_string(exchanges) + " × " + std::to_string(roundTripMs) + " ms)",
              Fixed(ratios.Median(), 3) + " (" + RatioRange(ratios) + ")",
              bench::Goal("≤ " + Fixed(Goal, 2) + " × floor",
                          runs.Failed == 0 && ratios.Median() <= Goal)});
}

// The socat pty has no goal of its own: it is the way the program was used before.
void PrintSocat(const TRuns& runs, const TRuns& direct, int roundTripMs) {
    const std::string name = "… the same read through a socat pty (`socat pty tcp:…,nodelay`), " +
                             std::to_string(roundTripMs) + " ms round trip";
    const std::string failed = runs.Failed == 0 ? ""
                                                : " (" + std::to_string(runs.Failed) +
                                                      " runs failed: " + runs.Message + ")";
    if (runs.WallMs.Empty() || direct.WallMs.Empty()) {
        PrintRow({Figure, name + failed,
                  runs.WallMs.Empty() ? "failed" : Milliseconds(runs.WallMs.Median()), "—", "—",
                  "—", "none set"});
        return;
    }
    PrintRow({Figure, name + failed, Milliseconds(runs.WallMs.Median()),
              MillisecondRange(runs.WallMs),
              Milliseconds(direct.WallMs.Median()) + " through the network line",
              Fixed(runs.WallMs.Median() / direct.WallMs.Median(), 3) + " × the network line",
              "none set"});
}

void Run(int runs) {
    test::TempDir dir; // the link logs and the socat pty's link land here
    test::Simulator paced({"--pace", "--turnaround", std::to_string(TurnaroundMs)});
    test::Ser2net server(paced.Link(), false);
    for (const int roundTrip : RoundTripsMs) {
        const test::DelayProxy proxy(server.Port(), roundTrip);
        const std::string address = "tcp://127.0.0.1:" + std::to_string(proxy.Port());
        const std::string delay = std::to_string(roundTrip) + " ms round trip";
        const TRuns reads = TimeReads(address, runs);
        Print("configuration read through a device server (`tcp://`), " + delay, reads, ReadFloor(),
              ReadExchanges, roundTrip);
        Print("configuration write of mask, thresholds and script with its read before and its "
              "read-back, " +
                  delay,
              TimeWrites(address, runs), WriteFloor(WrittenRegisters()), WriteExchanges, roundTrip);
        const TSamples connections = TimeConnections(address, runs);
        PrintRow({Figure, "… connecting and disconnecting alone, " + delay,
                  Milliseconds(connections.Median()), MillisecondRange(connections), "—", "—",
                  "— (part of each transfer above)"});
        const TSocatPty socat(proxy.Port(), dir.File("socat-pty"));
        PrintSocat(TimeReads(socat.Path(), runs), reads, roundTrip);
    }
}

} // namespace

// bench_network [RUNS]
int main(int argc, char** argv) {
    const int runs = RunCount(argc, argv, DefaultRuns);
    try {
        Run(runs);
    } catch (const Exception& e) {
        std::fprintf(stderr, "bench_network: %s\n", Cp1251ToUtf8(e.message()).c_str());
        return 1;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "bench_network: %s\n", e.what());
        return 1;
    }
    return 0;
}
