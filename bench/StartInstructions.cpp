// Counts the instructions of `dravik_cli check` on the worked example under callgrind, beside a
// C++ hello world built the same way: what the command pays to start, beside what it does. A
// count of instructions, unlike a time, does not depend on the machine's load.
#include "ChildRun.h"
#include "ResultTable.h"
#include "RunCount.h"
#include "Samples.h"
#include "base/Exception.h"
#include "base/Text.h"
#include "config/ConfigFile.h"
#include "support/TempDir.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using namespace dravik;
using namespace dravik::bench;

constexpr int DefaultRuns = 3;
constexpr int MostRuns = 3;       // the count is the same every run: a few show that it is
constexpr double HelloGoal = 1.3; // × the hello world, beside the command's own work
constexpr double Million = 1e6;
constexpr const char* CliPath = DRAVIK_BIN_DIR "/dravik_cli";
constexpr const char* HelloPath = DRAVIK_BIN_DIR "/bench_hello";
constexpr const char* ValgrindName = "valgrind";
constexpr const char* CountsFile = "callgrind.out";
constexpr const char* TotalsKey = "totals: ";

// The worked example: tank 1 enabled with its thresholds, a script of one command and the end.
std::string WorkedExample() {
    TTerminalConfig config;
    config.Tanks[0] = {1, 10, 50, 90};
    config.Script.Add(" 04 01 02");
    config.Script.Add(" 00");
    std::string path = "worked.cfg";
    SaveConfigFile(path, config);
    return path;
}

// The instructions the program runs, counted by callgrind; only those inside main when
// insideMain, where the command does its work once the program has started.
double Instructions(const std::vector<std::string>& program, bool insideMain) {
    std::vector<std::string> command = {ValgrindName, "--tool=callgrind",
                                        std::string("--callgrind-out-file=") + CountsFile};
    if (insideMain) {
        command.emplace_back("--toggle-collect=main");
    }
    command.insert(command.end(), program.begin(), program.end());
    if (RunProgram(command).ExitCode != 0) {
        throw std::runtime_error(program.front() + " failed under callgrind");
    }
    std::ifstream counts(CountsFile);
    for (std::string line; std::getline(counts, line);) {
        if (line.starts_with(TotalsKey)) {
            return std::stod(line.substr(std::char_traits<char>::length(TotalsKey)));
        }
    }
    throw std::runtime_error("callgrind wrote no totals");
}

std::string MillionsOf(double instructions) {
    return Fixed(instructions / Million, 3) + " M";
}

std::string MillionsRange(const TSamples& samples) {
    return Fixed(samples.Min() / Million, 3) + " … " + Fixed(samples.Max() / Million, 3) + " M";
}

void Run(int runs) {
    if (RunProgram({ValgrindName, "--version"}).ExitCode != 0) {
        PrintRow({"11", "`dravik_cli check FILE`: instructions", "not measured", "—",
                  "valgrind is not installed", "—", "—"});
        return;
    }
    const test::TempDir dir;
    const std::vector<std::string> check = {CliPath, "check", WorkedExample()};
    TSamples whole, own, hello;
    for (int i = 0; i < std::min(runs, MostRuns); ++i) {
        whole.Add(Instructions(check, false));
        own.Add(Instructions(check, true));
        hello.Add(Instructions({HelloPath}, false));
    }
    const double helloMedian = hello.Median();
    const double allowed = HelloGoal * helloMedian + own.Median();
    const double start = whole.Median() - own.Median();
    PrintRow({"11",
              "`dravik_cli check FILE` on the worked example: instructions of the whole process "
              "(callgrind)",
              MillionsOf(whole.Median()), MillionsRange(whole),
              MillionsOf(helloMedian) +
                  " a C++ hello world (iostream, same compiler and flags) + " +
                  MillionsOf(own.Median()) + " its own work",
              Fixed(whole.Median() / allowed, 3) + " × the goal's " + MillionsOf(allowed),
              Goal("≤ " + Fixed(HelloGoal, 1) + " × hello world + its own work",
                   whole.Median() <= allowed)});
    PrintRow({"11",
              "… its own work: the instructions inside `main` (the options, the locale, the "
              "file's read and parse, the checks, the script's registers, the output)",
              MillionsOf(own.Median()), MillionsRange(own), "—", "—", "—"});
    PrintRow({"11",
              "… paid outside `main`: loading and linking the libraries, static initialisers, "
              "exit",
              MillionsOf(start), "—", MillionsOf(helloMedian) + " the whole hello world",
              Fixed(start / helloMedian, 3) + " × hello world", "— (a difference of two medians)"});
}

} // namespace

// bench_start [RUNS]
int main(int argc, char** argv) {
    try {
        Run(RunCount(argc, argv, DefaultRuns));
    } catch (const Exception& e) {
        std::fprintf(stderr, "bench_start: %s\n", Cp1251ToUtf8(e.message()).c_str());
        return 1;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "bench_start: %s\n", e.what());
        return 1;
    }
    return 0;
}
