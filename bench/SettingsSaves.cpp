// Times a save of the port into a settings file whose [conn] section has many lines and no port
// key yet, the case that looks for the section's last line: 16 000 lines should cost about four
// times 4 000, both for the text's change in memory and for the whole safe save.
#include "ResultTable.h"
#include "RunCount.h"
#include "Samples.h"
#include "base/Exception.h"
#include "base/Text.h"
#include "config/IniFile.h"
#include "config/Settings.h"
#include "support/TempDir.h"

#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>

namespace {

using namespace dravik;
using namespace dravik::bench;

constexpr int DefaultRuns = 5;
constexpr int SmallLines = 4000;
constexpr int LargeLines = 16000;
constexpr double LinearRatio = double(LargeLines) / SmallLines;
constexpr double RatioGoal = 1.5 * LinearRatio; // linear, with room for the caches
constexpr int WritesPerRun = 20; // one change in memory is short: a run times several

double NowMs() {
    return std::chrono::duration<double, std::milli>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

std::string SettingsText(int lines) {
    std::string text = "[conn]\r\n";
    for (int i = 0; i < lines; ++i) {
        text += "key" + std::to_string(i) + "=value" + std::to_string(i) + "\r\n";
    }
    return text + "[ports]\r\ncom97=/dev/ttyXR0\r\n";
}

double WriteInMemoryMs(const std::string& text) {
    const double start = NowMs();
    for (int i = 0; i < WritesPerRun; ++i) {
        TIniFile file(text);
        file.Write("conn", "port", "7");
    }
    return (NowMs() - start) / WritesPerRun;
}

double SaveMs(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
    const double start = NowMs();
    SavePortSetting(path, 7);
    return NowMs() - start;
}

void PrintPair(const std::string& what, const TSamples& small, const TSamples& large) {
    const TSamples ratios = large.DividedBy(small.Median());
    PrintRow({"9", what + ", 16 000 lines", Milliseconds(large.Median()), MillisecondRange(large),
              Milliseconds(small.Median()) + " the same with 4 000 lines (" +
                  MillisecondRange(small) + ")",
              Fixed(ratios.Median(), 2) + " (" + RatioRange(ratios) + ")",
              Goal("≤ " + Fixed(RatioGoal, 1) + " (linear: " + Fixed(LinearRatio, 1) + ")",
                   ratios.Median() <= RatioGoal)});
}

void Run(int runs) {
    const test::TempDir dir;
    const std::string path = dir.File("dravik_conf.ini");
    const std::string small = SettingsText(SmallLines);
    const std::string large = SettingsText(LargeLines);
    PrintPair("settings: the port added to a [conn] section in memory (`TIniFile::Write`)",
              Repeat(runs, [&] { return WriteInMemoryMs(small); }),
              Repeat(runs, [&] { return WriteInMemoryMs(large); }));
    PrintPair("settings: the port saved into the file (`SavePortSetting`: lock, read, safe save)",
              Repeat(runs, [&] { return SaveMs(path, small); }),
              Repeat(runs, [&] { return SaveMs(path, large); }));
}

} // namespace

int main(int argc, char** argv) {
    const int runs = RunCount(argc, argv, DefaultRuns);
    try {
        Run(runs);
    } catch (const Exception& e) {
        std::fprintf(stderr, "bench_settings: %s\n", Cp1251ToUtf8(e.message()).c_str());
        return 1;
    }
    return 0;
}
