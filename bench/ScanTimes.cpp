// Times the search for the controller over twenty silent lines and the simulator beside one
// probe of a silent line: the probes run at once, so the search should last about one probe.
#include "ResultTable.h"
#include "RunCount.h"
#include "Samples.h"
#include "base/Exception.h"
#include "base/Text.h"
#include "link/SerialPorts.h"
#include "protocol/ControllerProbe.h"
#include "support/PseudoTerminal.h"
#include "support/Simulator.h"
#include "support/TempDir.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using namespace dravik;
using namespace dravik::bench;

constexpr int DefaultRuns = 5;
constexpr int SilentLines = 20;
constexpr int32_t FirstNumber = 10;
constexpr double ScanGoal = 1.5; // × one probe

double NowMs() {
    return std::chrono::duration<double, std::milli>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// The lines of one search: the silent peers stay open, so that every probe waits out its reply
// timeout, and the simulator answers.
struct TLines {
    std::vector<std::unique_ptr<test::PseudoTerminal>> Silent;
    test::Simulator Answering;
    std::map<int32_t, std::string> Map;

    TLines() {
        for (int i = 0; i < SilentLines; ++i) {
            Silent.push_back(std::make_unique<test::PseudoTerminal>());
            Map[FirstNumber + i] = Silent.back()->SlavePath();
        }
        Map[FirstNumber + SilentLines] = Answering.Link();
    }

    TPortResolver Resolver() const {
        return [map = Map](int32_t n) { return map.contains(n) ? map.at(n) : std::string(); };
    }

    // The listed devices that the map names, as the dialog hands them to the search.
    std::vector<TSerialPort> Ports() const {
        std::vector<TSerialPort> ports = ListSerialPorts(Resolver());
        std::erase_if(ports, [](const TSerialPort& port) { return port.Numbers.empty(); });
        if (ports.size() != Map.size()) {
            throw std::runtime_error("the lines are not all listed");
        }
        return ports;
    }
};

double OneProbeMs(const TLines& lines) {
    const double start = NowMs();
    const TProbeResult result = ProbeController(lines.Map.at(FirstNumber), FirstNumber);
    const double ms = NowMs() - start;
    if (result.Answered) {
        throw std::runtime_error("a silent line answered");
    }
    return ms;
}

double ScanMs(const TLines& lines, const std::vector<TSerialPort>& ports) {
    const double start = NowMs();
    const std::vector<TProbeResult> results = ScanForController(ports, lines.Resolver());
    const double ms = NowMs() - start;
    const auto probed = std::count_if(results.begin(), results.end(),
                                      [](const TProbeResult& r) { return r.Probed; });
    const auto answered = std::count_if(results.begin(), results.end(),
                                        [](const TProbeResult& r) { return r.Answered; });
    if (probed != static_cast<long>(ports.size()) || answered != 1) {
        throw std::runtime_error("the search did not probe every line or missed the simulator");
    }
    return ms;
}

void Run(int runs) {
    const test::TempDir dir; // the probes' link logs land here
    const TLines lines;
    const std::vector<TSerialPort> ports = lines.Ports();
    const TSamples probe = Repeat(runs, [&] { return OneProbeMs(lines); });
    const TSamples scan = Repeat(runs, [&] { return ScanMs(lines, ports); });
    const TSamples ratios = scan.DividedBy(probe.Median());
    PrintRow({"8",
              "search for the controller over 20 silent lines and the simulator, in process "
              "(`ScanForController`)",
              Milliseconds(scan.Median()), MillisecondRange(scan),
              Milliseconds(probe.Median()) + " one probe of a silent line (" +
                  MillisecondRange(probe) + ")",
              Fixed(ratios.Median(), 3) + " (" + RatioRange(ratios) + ")",
              Goal("< " + Fixed(ScanGoal, 1) + " × one probe", ratios.Median() < ScanGoal)});
}

} // namespace

int main(int argc, char** argv) {
    const int runs = RunCount(argc, argv, DefaultRuns);
    try {
        Run(runs);
    } catch (const Exception& e) {
        std::fprintf(stderr, "bench_scan: %s\n", Cp1251ToUtf8(e.message()).c_str());
        return 1;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "bench_scan: %s\n", e.what());
        return 1;
    }
    return 0;
}
