// dravik_cli under a file-size limit and with a link log it cannot keep: the command's own files
// fail with their message, the log is said to be lost, and the exchange goes on.
#include "CliFolder.h"
#include "support/CliProcess.h"
#include "support/Files.h"
#include "support/Simulator.h"

#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

namespace dravik::test {
namespace {

// A limit of 64 blocks (of 512 or 1024 bytes, as the shell counts them): far above what standard
// error and a read's output take, far below the logs the tests plant.
const std::string SizeLimit = "ulimit -f 64; ";
constexpr size_t PlantedLogBytes = size_t{256} * 1024;
const std::string NotKept = "Журнал обмена не ведётся: ";

class CliLimitTest : public CliFolderTest {};

// The folder's names that a save leaves behind in passing: a temporary file starts with ".".
bool HasHiddenFile(const std::string& folder) {
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        if (entry.path().filename().string().starts_with(".")) {
            return true;
        }
    }
    return false;
}

TEST_F(CliLimitTest, ASaveBeyondTheFileSizeLimitFailsAndLeavesNoTemporaryFile) {
    Simulator sim;
    const CliRun whole = Cli("read --device " + sim.Link());
    ASSERT_EQ(whole.status, 0) << whole.err;
    ASSERT_GT(whole.out.size(), 1024u) << "a configuration larger than one block of the limit";

    const CliRun run = Cli("read --device " + sim.Link() + " -o saved.cfg", "/dev/null", "cli.out",
                           "ulimit -f 1; ");
    EXPECT_EQ(run.status, 1) << run.err;
    EXPECT_NE(run.err.find("Cannot write file \"" + Dir.File("saved.cfg") + "\". File too large."),
              std::string::npos)
        << run.err;
    EXPECT_FALSE(std::filesystem::exists("saved.cfg"));
    EXPECT_FALSE(HasHiddenFile(Dir.Path()));
}

// The read itself succeeds; standard error says once which log is lost and why.
TEST_F(CliLimitTest, ALogPastTheFileSizeLimitStopsAndTheReadGoesOn) {
    struct Case {
        const char* what;
        std::string logDir; // "" for the current folder
    };
    Simulator sim;
    std::filesystem::create_directory("logs");
    for (const Case& c : {Case{"in the current folder", ""}, Case{"in --log-dir", "logs"}}) {
        SCOPED_TRACE(c.what);
        const std::string log = (c.logDir.empty() ? Dir.Path() : Dir.File(c.logDir)) + "/port1.log";
        WriteBytes(log, std::string(PlantedLogBytes, 'x') + "\r\n");
        const std::string option = c.logDir.empty() ? "" : " --log-dir " + Dir.File(c.logDir);
        const CliRun run =
            Cli("read --device " + sim.Link() + option, "/dev/null", "cli.out", SizeLimit);
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_NE(run.out.find("<item index=\"15\""), std::string::npos);
        const std::string said =
            NotKept + (c.logDir.empty() ? "port1.log" : log) + ": File too large.\n";
        EXPECT_EQ(run.err, said);
        EXPECT_EQ(std::filesystem::file_size(log), PlantedLogBytes + 2) << "nothing added";
    }
}

TEST_F(CliLimitTest, ALogThatCannotBeOpenedIsSaidOnceAndTheReadGoesOn) {
    struct Case {
        const char* what;
        bool needsNonRoot; // root writes any folder: a current folder it may not write is none
        std::function<void()> plant;
        std::string said;
    };
    const std::string stateFolder = State.History().substr(0, State.History().rfind('/'));
    Simulator sim;
    for (const Case& c : {Case{"a folder in the log's place", false,
                               [] { std::filesystem::create_directory("port1.log"); },
                               NotKept + "port1.log: Is a directory.\n"},
                          Case{"a state folder that is a file", true,
                               [&] {
                                   WriteBytes(stateFolder, "");
                                   ::chmod(Dir.Path().c_str(), 0555);
                               },
                               NotKept + stateFolder + "/port1.log: Not a directory.\n"}}) {
        SCOPED_TRACE(c.what);
        if (c.needsNonRoot && ::geteuid() == 0) {
            continue;
        }
        c.plant();
        const CliRun run = Cli("read --device " + sim.Link(), "/dev/null", "/dev/null");
        ::chmod(Dir.Path().c_str(), 0755);
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(run.err.substr(0, c.said.size()), c.said) << run.err;
        EXPECT_EQ(run.err.find(NotKept, 1), std::string::npos) << "said once";
    }
}

} // namespace
} // namespace dravik::test
