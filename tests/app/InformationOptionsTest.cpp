// --help and --version of the window and the simulator, as a packager or a script calls them: on a
// machine without a display.
#include "base/Version.h"
#include "support/Files.h"
#include "support/TempDir.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/wait.h>

#include <gtest/gtest.h>

namespace dravik::test {
namespace {

struct TRun {
    int Status;
    std::string Out;
    std::string Err;
};

// Runs a program of the build without any display or Qt platform in its environment, with the
// settings of env's command line added (a locale).
TRun RunProgram(const std::string& program, const std::string& arguments,
                const std::string& output = "run.out", const std::string& environment = "") {
    const std::string command = "env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM " +
                                environment + " " + std::string(DRAVIK_BIN_DIR) + "/" + program +
                                " " + arguments + " >" + output + " 2>run.err";
    const int raw = std::system(command.c_str());
    // A device given as the output is not read back: /dev/full reads as endless zeros.
    const std::string out = output.starts_with("/dev/") ? std::string() : ReadBytes(output);
    return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, out, ReadBytes("run.err")};
}

// The runs leave their output in a folder of their own.
class InformationOptionsTest : public ::testing::Test {
protected:
    TempDir Dir;
};

TEST_F(InformationOptionsTest, AnswerWithoutADisplay) {
    for (const std::string program : {"dravik_conf", "dravik_sim"}) {
        SCOPED_TRACE(program);
        const TRun version = RunProgram(program, "--version");
        EXPECT_EQ(version.Status, 0) << version.Err;
        EXPECT_EQ(version.Out, program + " " + ProgramVersion + "\n");
        const TRun help = RunProgram(program, "--help");
        EXPECT_EQ(help.Status, 0) << help.Err;
        EXPECT_EQ(help.Out.rfind("Usage: " + program, 0), 0u) << help.Out;
        EXPECT_EQ(help.Err, "");
    }
    const TRun help = RunProgram("dravik_conf", "--help");
    EXPECT_NE(help.Out.find("--from-menu"), std::string::npos);
}

// The help's first line: Russian (UTF-8) under a Russian locale, English otherwise.
TEST_F(InformationOptionsTest, HelpIsInTheLanguageOfTheLocale) {
    if (std::system("locale -a 2>/dev/null | grep -qix ru_RU.utf8") != 0) {
        GTEST_SKIP() << "ru_RU.UTF-8 is not generated (scripts/install-deps.sh does it)";
    }
    const struct {
        const char* Program;
        const char* Russian;
        const char* English;
    } programs[] = {
        {"dravik_conf", "Использование: dravik_conf [--from-menu] [параметры Qt] [ФАЙЛ]\n",
         "Usage: dravik_conf [--from-menu] [Qt options] [FILE]\n"},
        {"dravik_sim",
         "Использование: dravik_sim --link ПУТЬ [--state ФАЙЛ] [--pace] [--turnaround МС]\n",
         "Usage: dravik_sim --link PATH [--state FILE] [--pace] [--turnaround MS] [--fault "
         "F]...\n"},
    };
    const struct {
        const char* Environment;
        bool Russian;
    } locales[] = {
        {"-u LC_ALL -u LC_MESSAGES LANG=ru_RU.UTF-8", true},
        {"LC_ALL=C LANG=ru_RU.UTF-8", false},
        {"-u LC_ALL -u LC_MESSAGES LANG=en_US.UTF-8", false},
    };
    for (const auto& p : programs) {
        for (const auto& l : locales) {
            SCOPED_TRACE(std::string(p.Program) + " under " + l.Environment);
            const TRun help = RunProgram(p.Program, "--help", "run.out", l.Environment);
            EXPECT_EQ(help.Status, 0) << help.Err;
            EXPECT_EQ(help.Out.substr(0, help.Out.find('\n') + 1),
                      l.Russian ? p.Russian : p.English);
        }
    }
}

TEST_F(InformationOptionsTest, AFullStandardOutputIsAFailureWithItsReason) {
    for (const std::string program : {"dravik_conf", "dravik_sim"}) {
        for (const std::string option : {"--version", "--help"}) {
            SCOPED_TRACE(program + " " + option);
            const TRun run = RunProgram(program, option, "/dev/full");
            EXPECT_EQ(run.Status, 1);
            EXPECT_EQ(run.Err.rfind(program + ": ", 0), 0u) << run.Err;
            EXPECT_NE(run.Err.find("No space left on device"), std::string::npos) << run.Err;
        }
    }
}

} // namespace
} // namespace dravik::test
