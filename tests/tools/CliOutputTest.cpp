// read -o with the name of a descriptor the shell opened: written through it like "-o -".
#include "CliFolder.h"
#include "support/CliProcess.h"
#include "support/Simulator.h"

#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>

#include <gtest/gtest.h>

namespace dravik::test {
namespace {

class CliOutputTest : public CliFolderTest {};

// Zero when stat fails, so a missing journal can never match the inode recorded before the run.
ino_t InodeOf(const char* path) {
    struct stat info {};
    return ::stat(path, &info) == 0 ? info.st_ino : 0;
}

// The -o name of a descriptor, and the append redirection through which the shell opens the
// journal on that descriptor.
struct TNamedStream {
    const char* Output;      // the -o argument
    const char* Redirection; // how the shell opens the journal for it
};

// Each case starts the journal with one earlier line; afterwards it must hold that line followed
// by the read's output, appended rather than truncated, under the same inode and not a new file
// put in its place.
TEST_F(CliOutputTest, ADescriptorsNameAppendsToWhatItStandsForAndIsNeverReplaced) {
    const TNamedStream cases[] = {
        {"/dev/stdout", ">>journal"},
        {"/dev/fd/3", "3>>journal"},
        {"/proc/self/fd/4", "4>>journal"},
        {"/dev/stderr", "2>>journal"},
    };
    Simulator sim;
    const CliRun reference = Cli("read --device " + sim.Link());
    ASSERT_EQ(reference.status, 0) << reference.err;
    for (const TNamedStream& c : cases) {
        SCOPED_TRACE(c.Output);
        const std::string earlier = "11:02 the journal's earlier line\n";
        WriteBytes("journal", earlier);
        const ino_t before = InodeOf("journal");
        const std::string command = CliProgram() + " read --device " + sim.Link() + " -o " +
                                    c.Output + " </dev/null " + c.Redirection;
        const int raw = std::system(command.c_str());
        EXPECT_TRUE(WIFEXITED(raw) && WEXITSTATUS(raw) == 0) << raw;
        EXPECT_EQ(ReadBytes("journal"), earlier + reference.out);
        EXPECT_EQ(InodeOf("journal"), before);
    }
}

// Descriptor 9 is not open in the command, so the error names the path given and the reason "Bad
// file descriptor".
TEST_F(CliOutputTest, AClosedDescriptorsNameFailsWithItsPath) {
    Simulator sim;
    const CliRun run = Cli("read --device " + sim.Link() + " -o /dev/fd/9");
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("Cannot write file \"/dev/fd/9\". Bad file descriptor."),
              std::string::npos)
        << run.err;
}

} // namespace
} // namespace dravik::test
