// Times whole configuration transfers against dravik_sim on a paced line: beside the floor that
// the wire and the controller set, and beside mbpoll, an independent master, on the same line.
#include "ChildRun.h"
#include "MixedLine.h"
#include "ResultTable.h"
#include "RunCount.h"
#include "Samples.h"
#include "StepLateness.h"
#include "WireFloor.h"
#include "WrittenConfigs.h"
#include "base/Exception.h"
#include "base/Text.h"
#include "config/ConfigFile.h"
#include "platform/posix/link/SerialDevice.h"
#include "protocol/ConfigTransfer.h"
#include "protocol/RegisterMap.h"
#include "protocol/Terminal.h"
#include "protocol/WriteImage.h"
#include "support/PseudoTerminal.h"
#include "support/Simulator.h"
#include "support/TempDir.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <stdexcept>
#include <string>
#include <sys/resource.h>
#include <thread>
#include <vector>

namespace {

using namespace dravik;
using namespace dravik::bench;

constexpr int DefaultRuns = 5;
constexpr double FloorGoal = 1.02; // within 2 % of the floor
constexpr double CpuGoal = 0.01;   // of the wall time
constexpr const char* CliPath = DRAVIK_BIN_DIR "/dravik_cli";
constexpr const char* MbpollName = "mbpoll";
constexpr const char* SavedFile = "bench.cfg";
// A read is short and most exposed to the load of the machine: it gets more runs.
constexpr int ReadRunsPerRun = 3;
// A babbling line holds each write for seconds: it gets fewer runs.
constexpr int MostBabblingRuns = 3;
constexpr int BabbleGapMs = 400;   // one byte this often, for ever
constexpr int BabbleLookMs = 20;   // how often the babbler looks at its stop flag
constexpr double BoundGoal = 1.05; // within 5 % of the stated worst case
// The worst mixed line holds a read for about 25 s and a write for about 86 s: one run each.
constexpr int WorstLineRuns = 1;
constexpr int FullAreaCommands = 66; // three-byte commands and the end command: 199 bytes

struct TBlock {
    int Start;
    int Count;
};

// The three reads of a configuration, as one user would make them one by one.
const TBlock ConfigBlocks[] = {
    {MaskRegister, 1}, {ThresholdRegister, ThresholdCount}, {ScriptRegister, ScriptRegisterCount}};

double NowMs() {
    return std::chrono::duration<double, std::milli>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

double CpuMs() {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    const auto ms = [](const timeval& t) {
        return static_cast<double>(t.tv_sec) * 1000 + static_cast<double>(t.tv_usec) / 1000;
    };
    return ms(usage.ru_utime) + ms(usage.ru_stime);
}

// One run of a transfer in this process: its wall time, and how late the quiet read steps of
// its timeouts woke up.
struct TTransferRun {
    double WallMs = 0;
    double LateMs = 0;
};

template <typename F>
TTransferRun TimeTransfer(const std::string& link, F&& transfer) {
    TStepLateness device;
    ScopedSerialDevice scoped(device);
    TTerminal terminal({.Resolver = FixedDevice(link)});
    const double start = NowMs();
    transfer(terminal);
    return {NowMs() - start, device.LateMs()};
}

double Succeeded(const TChildRun& run, const std::string& what) {
    if (run.ExitCode != 0) {
        throw std::runtime_error(what + " ended with " + std::to_string(run.ExitCode));
    }
    return run.WallMs;
}

double Cli(const std::vector<std::string>& arguments) {
    std::vector<std::string> command = {CliPath};
    command.insert(command.end(), arguments.begin(), arguments.end());
    return Succeeded(RunProgram(command), "dravik_cli");
}

// mbpoll on the line for the registers from start, as a user types it; values written, if any.
TChildRun Mbpoll(const std::string& link, int start, int count,
                 const std::vector<uint16_t>& values = {}) {
    std::vector<std::string> command = {MbpollName,
                                        "-m",
                                        "rtu",
                                        "-a",
                                        std::to_string(TTerminal::SlaveAddress),
                                        "-b",
                                        std::to_string(LineBaud),
                                        "-P",
                                        "none",
                                        "-t",
                                        values.empty() ? "4:hex" : "4",
                                        "-0",
                                        "-r",
                                        std::to_string(start),
                                        "-1",
                                        "-o",
                                        "1"};
    if (values.empty()) {
        command.insert(command.end(), {"-c", std::to_string(count)});
    }
    command.push_back(link);
    for (const uint16_t value : values) {
        command.push_back(std::to_string(value));
    }
    return RunProgram(command);
}

double ReadByMbpoll(const std::string& link) {
    double total = 0;
    for (const TBlock& block : ConfigBlocks) {
        total += Succeeded(Mbpoll(link, block.Start, block.Count), MbpollName);
    }
    return total;
}

// mbpoll's restore of a configuration: the blocks WriteConfig sends, with their values, then
// the three reads back. mbpoll sends a single value by function 6, which the controller does not
// have: the mask's write is refused. refused tells whether it was.
double RestoreByMbpoll(const std::string& link, const TTerminalConfig& config, bool& refused) {
    const TWriteImage image = MakeWriteImage(config, EncodeScript(config.Script));
    const TChildRun mask = Mbpoll(link, MaskRegister, 1, {image.Mask});
    refused = mask.ExitCode != 0;
    double total = mask.WallMs;
    total += Succeeded(Mbpoll(link, ThresholdRegister, ThresholdCount,
                              {image.Thresholds.begin(), image.Thresholds.end()}),
                       MbpollName);
    total +=
        Succeeded(Mbpoll(link, ScriptRegister, static_cast<int>(image.Script.size()), image.Script),
                  MbpollName);
    return total + ReadByMbpoll(link);
}

bool MbpollInstalled() {
    return RunProgram({MbpollName, "-V"}).ExitCode == 0;
}

// The reads, by every reader in turn, so that a change in the machine's load meets them alike.
struct TReads {
    TSamples InProcess, CliToFile, CliToStdout, CliStart, Mbpoll;
    TTerminalConfig Config;
};

TReads TimeReads(const std::string& link, int runs, bool withMbpoll) {
    TReads r;
    for (int i = 0; i < runs; ++i) {
        r.InProcess.Add(TimeTransfer(link, [&](TTerminal& t) { ReadConfig(t, r.Config); }).WallMs);
        r.CliToFile.Add(Cli({"read", "--device", link, "-o", SavedFile}));
        r.CliToStdout.Add(Cli({"read", "--device", link}));
        r.CliStart.Add(Cli({"--help"}));
        if (withMbpoll) {
            r.Mbpoll.Add(ReadByMbpoll(link));
        }
    }
    return r;
}

struct TRestores {
    TSamples Mbpoll, Cli;
    bool MaskRefused = false;
};

// The thresholds and the script of the configuration are in the simulator's registers.
void RequireRestored(const test::Simulator& simulator, const TTerminalConfig& config) {
    const TWriteImage image = MakeWriteImage(config, EncodeScript(config.Script));
    const std::map<int, uint16_t> held = simulator.State();
    bool same = true;
    for (int k = 0; k < ThresholdCount; ++k) {
        same = same && held.at(ThresholdRegister + k) == image.Thresholds[static_cast<size_t>(k)];
    }
    for (size_t k = 0; k < image.Script.size(); ++k) {
        same = same && held.at(ScriptRegister + static_cast<int>(k)) == image.Script[k];
    }
    if (!same) {
        throw std::runtime_error("mbpoll's restore did not land");
    }
}

// A restore by mbpoll, then one by `dravik_cli write`, of the two configurations in turn. mbpoll
// cannot change the mask, so it writes the configuration the controller holds; the write that
// follows then differs in all three blocks.
TRestores TimeRestores(int runs, bool withMbpoll) {
    TRestores r;
    if (!withMbpoll) {
        return r;
    }
    test::Simulator paced({"--pace", "--turnaround", std::to_string(TurnaroundMs)});
    const std::string files[] = {"restore-0.cfg", "restore-1.cfg"};
    SaveConfigFile(files[0], WrittenConfig(false));
    SaveConfigFile(files[1], WrittenConfig(true));
    // Untimed: mbpoll's writes land, and the controller then holds the first configuration.
    RestoreByMbpoll(paced.Link(), WrittenConfig(true), r.MaskRefused);
    RequireRestored(paced, WrittenConfig(true));
    TimeTransfer(paced.Link(), [](TTerminal& t) { WriteConfig(t, WrittenConfig(false)); });
    for (int i = 0; i < runs; ++i) {
        const bool next = i % 2 == 0;
        bool refused = false;
        r.Mbpoll.Add(RestoreByMbpoll(paced.Link(), WrittenConfig(!next), refused));
        r.MaskRefused = r.MaskRefused && refused;
        r.Cli.Add(Cli({"write", files[next ? 1 : 0], "--device", paced.Link()}));
    }
    return r;
}

struct TTimeouts {
    TSamples WallMs, LateMs;
};

// Writes the two configurations in turn, each over the other, after an untimed first write.
TTimeouts TimeWrites(const std::string& link, int runs) {
    TimeTransfer(link, [](TTerminal& t) { WriteConfig(t, WrittenConfig(false)); });
    TTimeouts w;
    for (int i = 0; i < runs; ++i) {
        const TTerminalConfig config = WrittenConfig(i % 2 == 0);
        const TTransferRun run = TimeTransfer(link, [&](TTerminal& t) {
            if (WriteConfig(t, config).empty()) {
                throw std::runtime_error("the write found nothing to write");
            }
        });
        w.WallMs.Add(run.WallMs);
        w.LateMs.Add(run.LateMs);
    }
    return w;
}

struct TSilentRuns : TTimeouts {
    TSamples CpuMs;
    std::string Message;
};

TSilentRuns TimeSilentController(int runs) {
    test::Simulator silent({"--fault", "silent"});
    TSilentRuns s;
    for (int i = 0; i < runs; ++i) {
        TTerminalConfig config;
        const double cpu = CpuMs();
        const TTransferRun run = TimeTransfer(silent.Link(), [&](TTerminal& t) {
            try {
                ReadConfig(t, config);
            } catch (const Exception& e) {
                s.Message = e.message();
            }
        });
        s.CpuMs.Add(CpuMs() - cpu);
        s.WallMs.Add(run.WallMs);
        s.LateMs.Add(run.LateMs);
    }
    return s;
}

struct TBabblingRuns {
    TSamples WallMs;
    std::string Message;
};

// A line that sends the slave's address every 400 ms for ever: every byte restarts the
// inactivity timeout, so only the bound of each attempt ends the write.
TBabblingRuns TimeBabblingWrite(int runs, const TTerminalConfig& config) {
    test::PseudoTerminal line;
    std::atomic<bool> stopping{false};
    std::thread babbler([&] {
        while (!stopping) {
            line.Send({TTerminal::SlaveAddress});
            for (int waited = 0; waited < BabbleGapMs && !stopping; waited += BabbleLookMs) {
                std::this_thread::sleep_for(std::chrono::milliseconds(BabbleLookMs));
            }
        }
    });
    TBabblingRuns b;
    for (int i = 0; i < runs; ++i) {
        const TTransferRun run = TimeTransfer(line.SlavePath(), [&](TTerminal& t) {
            try {
                WriteConfig(t, config);
            } catch (const Exception& e) {
                b.Message = e.message();
            }
        });
        b.WallMs.Add(run.WallMs);
    }
    stopping = true;
    babbler.join();
    return b;
}

// The message a transfer failed with, in UTF-8; empty when it succeeded.
template <typename F>
std::string FailureOf(F&& transfer) {
    try {
        transfer();
    } catch (const Exception& e) {
        return Cp1251ToUtf8(e.message());
    }
    return "";
}

// What the worst mixed line holds at first: tank 1 enabled, an empty script area.
std::array<uint16_t, TMixedLine::RegisterCount> MixedLineRegisters() {
    std::array<uint16_t, TMixedLine::RegisterCount> registers{};
    registers[MaskRegister] = 1;
    PackTank({1, 10, 50, 90}, &registers[ThresholdRegister]);
    return registers;
}

// A write that sends every block it can: tank 1 disabled, tank 2 enabled, new thresholds and a
// script that fills the whole area.
TTerminalConfig WorstWrittenConfig() {
    TTerminalConfig config;
    config.Tanks[1] = {1, 20, 40, 60};
    for (int k = 0; k < FullAreaCommands; ++k) {
        config.Script.Add(" 04 01 02");
    }
    config.Script.Add(" 00");
    return config;
}

struct TWorstRuns {
    TSamples ReadMs, WriteMs;
    std::string ReadMessage, WriteMessage; // empty: it succeeded
};

// On a fresh worst line each: a configuration read, then a write that sends all four blocks.
TWorstRuns TimeWorstLine(int runs) {
    TWorstRuns w;
    for (int i = 0; i < runs; ++i) {
        {
            TMixedLine line(MixedLineRegisters());
            TTerminalConfig config;
            w.ReadMs.Add(TimeTransfer(line.Path(), [&](TTerminal& t) {
                             w.ReadMessage = FailureOf([&] { ReadConfig(t, config); });
                         }).WallMs);
        }
        TMixedLine line(MixedLineRegisters());
        w.WriteMs.Add(TimeTransfer(line.Path(), [&](TTerminal& t) {
                          w.WriteMessage = FailureOf([&] { WriteConfig(t, WorstWrittenConfig()); });
                      }).WallMs);
    }
    return w;
}

// A transfer beside the wire alone, then the program's own waits. A pseudo-terminal without
// pacing spends no wire time: there the master's own time is the time less its waits alone.
// Waits given as their bounds (a statement of the worst case) are not set against the time here:
// the row after does that.
void PrintBesideWire(const std::string& figure, const std::string& name, const TSamples& times,
                     const TFloor& floor, bool lineSpendsWire, bool waitsAtBounds = false) {
    PrintRow({figure, name, Milliseconds(times.Median()), MillisecondRange(times),
              Described(floor.Wire) + " on the wire" +
                  (lineSpendsWire ? "" : "; this pseudo-terminal spends none of it"),
              Fixed(times.Median() / floor.Wire.Ms, 1) + " × the wire",
              "— (the program's own waits follow)"});
    PrintRow({figure,
              (waitsAtBounds ? "… the program's own waits at their bounds: "
                             : "… of which the program's own waits: ") +
                  floor.Waits.Parts,
              Milliseconds(floor.Waits.Ms), "—", "—",
              waitsAtBounds ? "—" : Percent(floor.Waits.Ms / times.Median()) + " of the time",
              "— (deliberate)"});
}

// What is left beside the wire and the program's own waits: the master's own time, whose goal
// is within 2 % of them.
void PrintOwnTime(const std::string& figure, const TSamples& times, const TFloor& floor,
                  bool lineSpendsWire) {
    const double spent = floor.Waits.Ms + (lineSpendsWire ? floor.Wire.Ms : 0);
    const TSamples own = times.Less(spent);
    const double share = own.Median() / spent;
    PrintRow(
        {figure,
         lineSpendsWire ? "… the master's own time: the time less the wire and its own waits"
                        : "… the master's own time: the time less its own waits",
         Milliseconds(own.Median()), MillisecondRange(own),
         Milliseconds(spent) + (lineSpendsWire ? " the wire and its own waits" : " its own waits"),
         Percent(share) + " of them",
         Goal("≤ " + Percent(FloorGoal - 1) + " of them", share <= FloorGoal - 1)});
}

// A line whose whole time is the program's bounds, against their statement (its wire and its
// waits): a pseudo-terminal spends no wire time on the requests, so a time sits a little under.
void PrintAgainstStatement(const std::string& name, const TSamples& times, const TFloor& stated,
                           const std::string& message) {
    const std::string failed = message.empty() ? "" : " (failed: " + message + ")";
    PrintBesideWire("5", name + failed, times, stated, false, true);
    const double statedMs = stated.Wire.Ms + stated.Waits.Ms;
    const double ratio = times.Median() / statedMs;
    PrintRow({"5", "… the time against its statement: the wire and the program's own waits",
              Milliseconds(times.Median()), MillisecondRange(times),
              Milliseconds(statedMs) + " stated", Fixed(ratio, 3) + " × stated",
              Goal("within " + Percent(BoundGoal - 1) + " of stated",
                   std::abs(ratio - 1) <= BoundGoal - 1 && message.empty())});
}

void PrintWorstLine(const TWorstRuns& w) {
    PrintAgainstStatement("worst mixed line (every exchange on its fifth attempt, at its bound): "
                          "configuration read",
                          w.ReadMs, WorstRead(), w.ReadMessage);
    PrintAgainstStatement("worst mixed line: configuration write of four blocks (script 100 "
                          "registers) with its read before and its read-back",
                          w.WriteMs, WorstWrite({1, ThresholdCount, 1, ScriptRegisterCount}),
                          w.WriteMessage);
}

void PrintBabbling(const TBabblingRuns& b) {
    PrintAgainstStatement("babbling line (a byte every 400 ms): configuration write until \"" +
                              Cp1251ToUtf8(b.Message) + "\"",
                          b.WallMs, BabblingFloor(), "");
}

// A transfer without waits of its own: all of its floor is the wire's. The goal is the master's:
// a figure that adds more than the master's work says so instead.
void PrintAgainstWire(const std::string& figure, const std::string& name, const TSamples& times,
                      const TCost& wire, const std::string& instead = "") {
    const TSamples ratios = times.DividedBy(wire.Ms);
    PrintRow({figure, name, Milliseconds(times.Median()), MillisecondRange(times),
              Described(wire) + " on the wire",
              Fixed(ratios.Median(), 3) + " (" + RatioRange(ratios) + ")",
              !instead.empty() ? instead
                               : Goal("≤ " + Fixed(FloorGoal, 2) + " × the wire",
                                      ratios.Median() <= FloorGoal)});
}

// How late the timeouts' quiet read steps woke up, beside how far the transfer ran over the
// wire and its waits: a step waits only what the silence has left, so the lateness does not
// pile up.
void PrintLateness(const std::string& figure, const TTimeouts& t, double spentMs) {
    PrintRow({figure, "… late wake-ups of its quiet read steps, summed (not added to the time)",
              Milliseconds(t.LateMs.Median()), MillisecondRange(t.LateMs),
              Milliseconds(t.WallMs.Median() - spentMs) + " over the wire and its waits", "—",
              "—"});
}

void PrintCliParts(const TReads& r) {
    const double wire = ReadFloor().Wire.Ms;
    PrintRow({"1", "… `dravik_cli read` to standard output (no safe save of a file)",
              Milliseconds(r.CliToStdout.Median()), MillisecondRange(r.CliToStdout),
              Milliseconds(wire) + " on the wire", Fixed(r.CliToStdout.Median() / wire, 3), "—"});
    PrintRow({"1", "… the safe save of the file (flushed to disk, renamed): `-o FILE` less stdout",
              Milliseconds(r.CliToFile.Median() - r.CliToStdout.Median()), "—", "—", "—",
              "— (a difference of two medians)"});
    PrintRow({"1", "… `dravik_cli --help`: the process's start and exit alone",
              Milliseconds(r.CliStart.Median()), MillisecondRange(r.CliStart), "—", "—", "—"});
    const double line = r.CliToStdout.Median() - r.CliStart.Median();
    PrintRow({"1", "… `dravik_cli read` to standard output less the process's start and exit",
              Milliseconds(line), "—", Milliseconds(wire) + " on the wire", Fixed(line / wire, 3),
              "— (a difference of two medians)"});
}

// The silent line is a pseudo-terminal that no one paces: the requests' wire time is not spent.
void PrintSilent(const TSilentRuns& silent) {
    const TFloor floor = SilentFloor();
    PrintBesideWire(
        "3", "silent controller: configuration read until \"" + Cp1251ToUtf8(silent.Message) + "\"",
        silent.WallMs, floor, false);
    PrintOwnTime("3", silent.WallMs, floor, false);
    PrintLateness("3", silent, floor.Waits.Ms);
    const double share = silent.CpuMs.Median() / silent.WallMs.Median();
    PrintRow({"3", "silent controller: CPU time of the process meanwhile (getrusage)",
              Milliseconds(silent.CpuMs.Median()), MillisecondRange(silent.CpuMs),
              Milliseconds(silent.WallMs.Median()) + " wall", Percent(share) + " of wall",
              Goal("< " + Percent(CpuGoal) + " of wall", share < CpuGoal)});
}

void PrintBesideMbpoll(const TReads& r) {
    if (r.Mbpoll.Empty()) {
        PrintRow({"4", "configuration read by mbpoll", "not measured", "—",
                  "mbpoll is not installed", "—", "—"});
        return;
    }
    const double wire = ReadFloor().Wire.Ms;
    PrintRow({"4", "configuration read by mbpoll, one process per read (3 processes)",
              Milliseconds(r.Mbpoll.Median()), MillisecondRange(r.Mbpoll),
              Milliseconds(wire) + " on the wire",
              Fixed(r.Mbpoll.Median() / wire, 3) + " × the wire", "none set"});
    const TSamples ratios = r.CliToFile.DividedBy(r.Mbpoll.Median());
    const bool wins = r.CliToFile.Median() < r.Mbpoll.Median();
    PrintRow({"4", "configuration read by `dravik_cli read -o FILE` (1 process), beside mbpoll",
              Milliseconds(r.CliToFile.Median()), MillisecondRange(r.CliToFile),
              Milliseconds(r.Mbpoll.Median()) + " mbpoll",
              Fixed(ratios.Median(), 3) + " × mbpoll (" + RatioRange(ratios) + ")",
              std::string("none set: ") +
                  (wins ? "ours wins (one process for the three reads, mbpoll one for each)"
                        : "mbpoll wins")});
}

void PrintRestores(const TRestores& r) {
    if (r.Mbpoll.Empty()) {
        PrintRow(
            {"4", "restore by mbpoll", "not measured", "—", "mbpoll is not installed", "—", "—"});
        return;
    }
    const std::vector<int> written = WrittenRegisters();
    const TFloor mbpoll = MbpollRestoreFloor({written[1], written[2]});
    PrintRow({"4",
              "restore by mbpoll as a user runs it by hand: the mask, the thresholds and the "
              "script written, then the three reads back, one process each (6 processes)" +
                  std::string(r.MaskRefused ? "; its mask goes by function 6, which the "
                                              "controller refuses: the mask is not restored"
                                            : ""),
              Milliseconds(r.Mbpoll.Median()), MillisecondRange(r.Mbpoll),
              Described(mbpoll.Wire) + " on the wire",
              Fixed(r.Mbpoll.Median() / mbpoll.Wire.Ms, 2) + " × the wire", "none set"});
    const TFloor ours = WriteFloor(written);
    const TSamples ratios = r.Cli.DividedBy(r.Mbpoll.Median());
    const bool wins = r.Cli.Median() < r.Mbpoll.Median();
    PrintRow({"4",
              "restore by `dravik_cli write FILE` (1 process: its read before, the 3 blocks, its "
              "read-back), beside mbpoll",
              Milliseconds(r.Cli.Median()), MillisecondRange(r.Cli),
              Milliseconds(r.Mbpoll.Median()) + " mbpoll; " + Milliseconds(ours.Wire.Ms) +
                  " on the wire",
              Fixed(ratios.Median(), 2) + " × mbpoll (" + RatioRange(ratios) + ")",
              std::string("none set: ") +
                  (wins ? "ours wins"
                        : "mbpoll wins, by our quiet pauses after each answer and our read "
                          "before (next row)")});
    const TSamples less = r.Cli.Less(ours.Waits.Ms);
    PrintRow({"4",
              "… `dravik_cli write FILE` less its own waits (" + ours.Waits.Parts +
                  "; mbpoll has none, and no read before)",
              Milliseconds(less.Median()), MillisecondRange(less),
              Milliseconds(r.Mbpoll.Median()) + " mbpoll",
              Fixed(less.Median() / r.Mbpoll.Median(), 2) + " × mbpoll", "— (a difference)"});
}

void PrintWrites(const TTimeouts& writes) {
    const TFloor floor = WriteFloor(WrittenRegisters());
    PrintBesideWire("2",
                    "configuration write of mask, thresholds and script (" +
                        std::to_string(WrittenRegisters().back()) +
                        " registers) with its read before and its read-back, in process "
                        "(`WriteConfig`)",
                    writes.WallMs, floor, true);
    PrintOwnTime("2", writes.WallMs, floor, true);
    PrintLateness("2", writes, floor.Wire.Ms + floor.Waits.Ms);
}

// Which figures to measure: all, or those named in a list such as "2,5".
bool Wanted(const std::string& figures, char figure) {
    return figures.empty() || figures.find(figure) != std::string::npos;
}

void Run(int runs, const std::string& figures) {
    test::TempDir dir; // the link logs, the saved files and the kept copies land here
    ::setenv("XDG_STATE_HOME", dir.Path().c_str(), 1); // not the user's own history
    const bool withMbpoll = MbpollInstalled();
    if (Wanted(figures, '1') || Wanted(figures, '3') || Wanted(figures, '4')) {
        TReads reads;
        {
            test::Simulator paced({"--pace", "--turnaround", std::to_string(TurnaroundMs)});
            reads = TimeReads(paced.Link(), ReadRunsPerRun * runs, withMbpoll);
        }
        PrintAgainstWire("1", "configuration read, in process (`ReadConfig`)", reads.InProcess,
                         ReadFloor().Wire);
        PrintAgainstWire("1", "configuration read, `dravik_cli read -o FILE` as a user runs it",
                         reads.CliToFile, ReadFloor().Wire,
                         "— (adds a process and a safe save: its parts follow)");
        PrintCliParts(reads);
        PrintSilent(TimeSilentController(runs));
        PrintBesideMbpoll(reads);
    }
    if (Wanted(figures, '4')) {
        PrintRestores(TimeRestores(runs, withMbpoll));
    }
    if (Wanted(figures, '2')) {
        test::Simulator paced({"--pace", "--turnaround", std::to_string(TurnaroundMs)});
        PrintWrites(TimeWrites(paced.Link(), runs));
    }
    if (Wanted(figures, '5')) {
        PrintBabbling(TimeBabblingWrite(std::min(runs, MostBabblingRuns), WrittenConfig(true)));
        PrintWorstLine(TimeWorstLine(std::min(runs, WorstLineRuns)));
    }
}

} // namespace

// bench_line [RUNS [FIGURES]]: FIGURES such as "2,5" measures only those rows.
int main(int argc, char** argv) {
    const int runs = RunCount(argc, argv, DefaultRuns);
    const std::string figures = argc > 2 ? argv[2] : "";
    try {
        Run(runs, figures);
    } catch (const Exception& e) {
        std::fprintf(stderr, "bench_line: %s\n", Cp1251ToUtf8(e.message()).c_str());
        return 1;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "bench_line: %s\n", e.what());
        return 1;
    }
    return 0;
}
