// dravik_cli's option parsing alone, on both systems: getopt_long is glibc's on Linux and
// MinGW's (of BSD descent) on Windows, and each form of the command line must mean the same.
#include "Options.h"

#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace dravik::cli {
namespace {

// What the options say, the fields that are set only, or "error: " and the usage error's text.
std::string Parsed(const std::string& arguments) {
    // The program's name fills argv[0], which option parsing skips. Splitting on whitespace means
    // no argument here can hold a space, and an empty string leaves the name alone.
    std::vector<std::string> words = {"dravik_cli"};
    std::istringstream split(arguments);
    for (std::string word; split >> word;) {
        words.push_back(word);
    }
    // The pointers point into the strings of words, which is not resized after this, so they stay
    // valid while argv is used.
    std::vector<char*> argv;
    argv.reserve(words.size() + 1);
    for (std::string& word : words) {
        argv.push_back(word.data());
    }
    // A null after the last argument, as in main's argv, so that argv[argc] is null.
    argv.push_back(nullptr);
    try {
        // argc counts the words only, not the closing null.
        const TOptions o = ParseOptions(static_cast<int>(words.size()), argv.data());
        // With no command, as for "--vers", the text begins with the space before the first field,
        // giving " version".
        std::string text = o.Command;
        // Fields are appended in this fixed order whatever order they were given in, so "-p7
        // -d/dev/ttyS0 -o saved.cfg" reads "read o=saved.cfg p=7 d=/dev/ttyS0".
        const auto add = [&](bool set, const std::string& field) {
            text += set ? " " + field : "";
        };
        add(!o.File.empty(), "file=" + o.File);
        add(!o.Output.empty(), "o=" + o.Output);
        // value_or only builds the text; it is appended just when a port was set.
        add(o.Port.has_value(), "p=" + std::to_string(o.Port.value_or(0)));
        add(!o.Device.empty(), "d=" + o.Device);
        add(o.LogFolder.has_value(), "log=" + o.LogFolder.value_or(""));
        add(o.Settings.has_value(), "settings=" + o.Settings.value_or(""));
        add(o.NoBackup, "no-backup");
        add(o.Force, "force");
        add(o.Json, "json");
        add(o.Help, "help");
        add(o.Version, "version");
        return text;
    } catch (const TUsageError& e) {
        return "error: " + e.Text;
    }
}

TEST(Options, EveryFormOfTheCommandLineMeansTheSameOnBothSystems) {
    const struct {
        const char* Arguments;
        const char* Expected;
    } cases[] = {
        {"read --port=7 --device=/dev/ttyS0", "read p=7 d=/dev/ttyS0"},
        {"read --port 7 --device /dev/ttyS0", "read p=7 d=/dev/ttyS0"},
        {"read -p 7 -d /dev/ttyS0", "read p=7 d=/dev/ttyS0"},
        {"read -p7 -d/dev/ttyS0 -o saved.cfg", "read o=saved.cfg p=7 d=/dev/ttyS0"},
        {"--port 7 --output=saved.cfg read", "read o=saved.cfg p=7"},
        {"--por 7 --dev x read --log-d logs", "read p=7 d=x log=logs"}, // unambiguous abbreviations
        {"write - --no-backup --force", "write file=- no-backup force"},
        {"ports --json --settings map.ini", "ports settings=map.ini json"},
        {"check -- --odd.cfg", "check file=--odd.cfg"},
        {"-- check -p", "check file=-p"},
        {"--vers", " version"},
        {"read --bogus --version", " version"},
        {"-h", " help"},
        {"check --odd.cfg", "error: unknown option --odd.cfg"},
        {"read -x", "error: unknown option -x"},
        {"ports --json=1", "error: unknown option --json=1"},
        {"read -px -x", "error: --port wants a number 0..255, not 'x'"}, // the first fault is told
        {"check -p", "error: -p wants a value"},
        {"read --port", "error: --port wants a value"},
        {"scan --settings", "error: --settings wants a value"},
        {"read --port=", "error: --port wants a number 0..255, not ''"},
        {"read -p 256", "error: --port wants a number 0..255, not '256'"},
        {"check -- a.cfg -p 3", "error: check wants one FILE"},
        {"read -- --port=3", "error: read takes no FILE (use -o)"},
        {"", "error: no command given"},
    };
    for (const auto& c : cases) {
        // The arguments are printed with a failure to name the case that failed.
        EXPECT_EQ(Parsed(c.Arguments), c.Expected) << c.Arguments;
    }
}

} // namespace
} // namespace dravik::cli
