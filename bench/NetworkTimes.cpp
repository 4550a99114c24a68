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
#include <cmath>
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
// A write's request on the far end's serial line: its header and CRC, and two bytes a register.
constexpr int WriteRequestBytes = 9;
constexpr double BitsPerByte = 10;
constexpr double MsPerSecond = 1000;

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

std::string FailedRuns(const TRuns& runs) {
    return runs.Failed == 0
               ? ""
               : " (" + std::to_string(runs.Failed) + " runs failed: " + runs.Message + ")";
}

// The wire through the network: the serial line's and one round trip for each exchange.
TCost NetworkWire(const TFloor& serial, int exchanges, int roundTripMs) {
    return {serial.Wire.Ms + exchanges * roundTripMs, Milliseconds(serial.Wire.Ms) + " serial + " +
                                                          std::to_string(exchanges) + " × " +
                                                          std::to_string(roundTripMs) + " ms"};
}

// A write's quiet pauses through the network: each grows by the reply allowance, the wire time
// of the request just sent on the far end's serial line (in whole milliseconds, rounded up) and
// twice the round trip measured at connect, which through the proxy is nearly nothing.
TCost NetworkWriteWaits(const TFloor& serial) {
    double allowance = 0;
    for (const int registers : WrittenRegisters()) {
        const int bytes = WriteRequestBytes + 2 * registers;
        allowance += std::ceil(bytes * BitsPerByte * MsPerSecond / LineBaud);
    }
    return {serial.Waits.Ms + allowance,
            serial.Waits.Parts + ", each grown by the request's wire time on the far line (" +
                Milliseconds(allowance) + " in all)"};
}

// A read has no waits of its own: all of its floor is the wire's.
void PrintRead(const std::string& name, const TRuns& runs, int roundTripMs) {
    const TCost wire = NetworkWire(ReadFloor(), ReadExchanges, roundTripMs);
    if (runs.WallMs.Empty()) {
        PrintRow({Figure, name + FailedRuns(runs), "failed", "—", Described(wire), "—", "—"});
        return;
    }
    const TSamples ratios = runs.WallMs.DividedBy(wire.Ms);
    PrintRow({Figure, name + FailedRuns(runs), Milliseconds(runs.WallMs.Median()),
              MillisecondRange(runs.WallMs), Described(wire) + " on the wire",
              Fixed(ratios.Median(), 3) + " (" + RatioRange(ratios) + ")",
              bench::Goal("≤ " + Fixed(Goal, 2) + " × the wire",
                          runs.Failed == 0 && ratios.Median() <= Goal)});
}

// A write beside the wire, then the program's own waits, then the master's own time.
void PrintWrite(const std::string& name, const TRuns& runs, int roundTripMs) {
    const TFloor serial = WriteFloor(WrittenRegisters());
    const TCost wire = NetworkWire(serial, WriteExchanges, roundTripMs);
    const TCost waits = NetworkWriteWaits(serial);
    if (runs.WallMs.Empty()) {
        PrintRow({Figure, name + FailedRuns(runs), "failed", "—", Described(wire), "—", "—"});
        return;
    }
    const double time = runs.WallMs.Median();
    PrintRow({Figure, name + FailedRuns(runs), Milliseconds(time), MillisecondRange(runs.WallMs),
              Described(wire) + " on the wire", Fixed(time / wire.Ms, 1) + " × the wire",
              "— (the program's own waits follow)"});
    PrintRow({Figure, "… of which the program's own waits: " + waits.Parts, Milliseconds(waits.Ms),
              "—", "—", Percent(waits.Ms / time) + " of the time", "— (deliberate)"});
    const double spent = wire.Ms + waits.Ms;
    const TSamples own = runs.WallMs.Less(spent);
    const double share = own.Median() / spent;
    PrintRow({Figure, "… the master's own time: the time less the wire and its own waits",
              Milliseconds(own.Median()), MillisecondRange(own),
              Milliseconds(spent) + " the wire and its own waits", Percent(share) + " of them",
              bench::Goal("≤ " + Percent(Goal - 1) + " of them",
                          runs.Failed == 0 && share <= Goal - 1)});
}

// The socat pty has no goal of its own: it is the way the program was used before.
void PrintSocat(const TRuns& runs, const TRuns& direct, int roundTripMs) {
    const std::string name = "… the same read through a socat pty (`socat pty tcp:…,nodelay`), " +
                             std::to_string(roundTripMs) + " ms round trip";
    const std::string failed = FailedRuns(runs);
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
        PrintRead("configuration read through a device server (`tcp://`), " + delay, reads,
                  roundTrip);
        PrintWrite("configuration write of mask, thresholds and script with its read before and "
                   "its read-back, " +
                       delay,
                   TimeWrites(address, runs), roundTrip);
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
