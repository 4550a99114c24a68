// A configuration file named on the window's command line, as the file manager names it: which
// argument is the file, and the window showing it once it starts.
#include "app/FileAtStart.h"

#include "app/CommandLine.h"
#include "config/ConfigFile.h"
#include "support/TempDir.h"
#include "ui/ConfigView.h"
#include "ui/UfmMain.h"

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <gtest/gtest.h>

namespace dravik::test {
namespace {

// The arguments as Qt leaves them once it has taken its own options out.
std::optional<std::string> FileIn(std::vector<std::string> arguments) {
    // argv[0] is the program's name, so each case lists only what follows it.
    arguments.insert(arguments.begin(), "dravik_conf");
    std::vector<char*> argv;
    argv.reserve(arguments.size());
    for (std::string& argument : arguments) {
        // The pointers lead into the strings of this by-value copy, which live until FileToOpen
        // returns.
        argv.push_back(argument.data());
    }
    return app::FileToOpen(static_cast<int>(argv.size()), argv.data());
}

TEST(FileToOpenTest, TheArgumentThatIsNotAnOption) {
    struct TCase {
        std::vector<std::string> Arguments;
        std::optional<std::string> File;
    };
    // The file is the first argument that is not an option, whether options come before or after
    // it. After "--" even a name starting with '-' is the file, and a bare "--" names none.
    const std::vector<TCase> cases = {
        {{}, std::nullopt},
        {{"--from-menu"}, std::nullopt},
        {{"--from-menu", "/home/a/tanks.cfg"}, "/home/a/tanks.cfg"},
        {{"tanks.cfg", "--from-menu"}, "tanks.cfg"},
        {{"--", "-odd name.cfg"}, "-odd name.cfg"},
        {{"--from-menu", "--"}, std::nullopt},
    };
    for (const TCase& c : cases) {
        // The arguments are printed so that a failure shows its case.
        EXPECT_EQ(FileIn(c.Arguments), c.File) << testing::PrintToString(c.Arguments);
    }
}

TEST(FileAtStartTest, TheWindowShowsTheFileNamedOnItsCommandLine) {
    const TempDir dir;
    TTerminalConfig config;
    config.Tanks[0] = {1, 20, 80, 90};
    config.Tanks[7] = {1, 5, 60, 70};
    config.Script.Add(" 04 01 02");
    // The space in the name checks that a path with a space is taken as one argument.
    const std::string file = dir.File("site 7.cfg");
    SaveConfigFile(file, config);

    ui::TfmMain window(dir.File("dravik_conf.ini"));
    window.show();
    std::string program = "dravik_conf";
    std::string fromMenu = "--from-menu";
    std::string named = file;
    std::vector<char*> argv = {program.data(), fromMenu.data(), named.data()};
    app::OpenFileAtStart(window, static_cast<int>(argv.size()), argv.data());

    QElapsedTimer waited;
    waited.start();
    // The file loads while events run, so events are processed 50 ms at a time for up to a minute,
    // until the window has finished loading.
    while (window.IsLoading() && waited.elapsed() < std::chrono::milliseconds(60'000).count()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    }
    // A window still loading would be compared half-filled, so the test stops here.
    ASSERT_FALSE(window.IsLoading());
    // The view's committed configuration must equal the one saved to the file.
    EXPECT_EQ(window.Controls().View->CommitEdit(), config);
}

} // namespace
} // namespace dravik::test
