// A link log that cannot be written, whatever the reason, costs the log and nothing else: the
// transfers against dravik_sim go through as they do with a healthy disk.
#include "platform/posix/base/FileSystem.h"
#include "protocol/ConfigTransfer.h"
#include "protocol/Terminal.h"
#include "support/Messages.h"
#include "support/Simulator.h"
#include "support/TempDir.h"

#include <cerrno>
#include <fcntl.h>
#include <filesystem>
#include <string_view>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

namespace dravik {
namespace {

using test::MessageOf;

// The text MessageOf is compared with when a command is expected to end without an exception.
constexpr const char* NoException = "<no exception>";
// Matched against the file name alone, so the log is recognised whatever folder its path names.
constexpr std::string_view LogName = "port1.log";
// A total for the whole fault object across every write to the log, not a per-call limit.
constexpr size_t BytesBeforeFull = 100; // a disk that fills in the middle of a block

enum class TLogFault { None, OpenFails, WriteFails, FillsUp };

// Fails the link log's own calls; every other file and the serial line are left alone.
class TFailingLogFiles : public FileSystem {
public:
    TFailingLogFiles(TLogFault fault, int error) : Fault(fault), Error(error) {}

    // With OpenFails the log is never opened: errno is set and -1 returned. Otherwise the log's
    // descriptor is remembered so Write can tell its calls from those of the serial line.
    int Open(const char* path, int flags, mode_t mode) override {
        const bool log = std::filesystem::path(path).filename() == LogName;
        if (log && Fault == TLogFault::OpenFails) {
            errno = Error;
            return -1;
        }
        const int fd = FileSystem::Open(path, flags, mode);
        // Opening any other file leaves the remembered descriptor as it was.
        LogFile = log ? fd : LogFile;
        return fd;
    }
    // Other descriptors, and every call under None, go straight to the real file system.
    ssize_t Write(int fd, const void* data, size_t size) override {
        if (fd != LogFile || Fault == TLogFault::None) {
            return FileSystem::Write(fd, data, size);
        }
        // WriteFails leaves no room, so every log write fails. FillsUp cuts writes short: after 60
        // bytes, a 70-byte write passes 40 and returns 40, and the next one fails with Error.
        const size_t room = Fault == TLogFault::FillsUp ? BytesBeforeFull - Written : 0;
        if (room == 0) {
            errno = Error;
            return -1;
        }
        const ssize_t n = FileSystem::Write(fd, data, std::min(size, room));
        // A failed real write (-1) adds nothing to the count.
        Written += n > 0 ? static_cast<size_t>(n) : 0;
        return n;
    }

private:
    TLogFault Fault;
    int Error;
    int LogFile = -1;
    size_t Written = 0;
};

class LogFaultTest : public ::testing::Test {
protected:
    test::TempDir Dir;
    test::Simulator Sim;
    // One terminal for the whole test, so the last read in ExpectTransfersUnaffected shows the
    // faulty log left nothing behind in it.
    TTerminal Terminal{{.Resolver = FixedDevice(Sim.Link())}};

    static TTerminalConfig Sample() {
        TTerminalConfig config;
        config.Tanks[3] = {1, 10, 50, 90};
        config.Tanks[11] = {1, 20, 30, 40};
        config.Script.Assign(std::vector<std::string>{" 04 01 02", " 00"});
        return config;
    }

    // A write and a read through the faulty log, then a read with a healthy one.
    void ExpectTransfersUnaffected(FileSystem& files) {
        TTerminalConfig read;
        {
            // The faulty file system stays in place only for this scope; the third read uses the
            // healthy one.
            ScopedFileSystem scoped(files);
            EXPECT_EQ(MessageOf([&] { WriteConfig(Terminal, Sample()); }), NoException);
            EXPECT_EQ(MessageOf([&] { ReadConfig(Terminal, read); }), NoException);
        }
        EXPECT_FALSE(Terminal.IsConnected());
        // The read getting back Sample shows the write reached the simulator despite the log.
        EXPECT_EQ(read, Sample());
        TTerminalConfig again;
        EXPECT_EQ(MessageOf([&] { ReadConfig(Terminal, again); }), NoException);
        EXPECT_EQ(again, Sample());
    }
};

TEST_F(LogFaultTest, ALogThatCannotBeOpenedOrWrittenNeverDisturbsATransfer) {
    struct Case {
        const char* What;
        TLogFault Fault;
        int Error;
    };
    const Case cases[] = {
        {"a folder that may not be written", TLogFault::OpenFails, EACCES},
        {"a read-only file system", TLogFault::OpenFails, EROFS},
        {"a full disk", TLogFault::WriteFails, ENOSPC},
        {"a disk that fills during the block", TLogFault::FillsUp, ENOSPC},
        {"a failing disk", TLogFault::WriteFails, EIO},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        TFailingLogFiles files(c.Fault, c.Error);
        ExpectTransfersUnaffected(files);
    }
}

TEST_F(LogFaultTest, AReadOnlyFolderOrALogHeldByAnotherProgramNeverDisturbsATransfer) {
    // Another program's hold on the log: an exclusive, non-blocking lock on a file created empty.
    const int held = ::open(LogName.data(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    ASSERT_GE(held, 0);
    ASSERT_EQ(::flock(held, LOCK_EX | LOCK_NB), 0);
    ExpectTransfersUnaffected(SystemFileSystem());
    ::close(held);
    EXPECT_EQ(std::filesystem::file_size(LogName), 0u) << "the other program's lock is kept";

    std::filesystem::remove(LogName);
    // The current folder is made read-only, so a log that does not exist yet cannot be created.
    ASSERT_EQ(::chmod(".", 0555), 0);
    ExpectTransfersUnaffected(SystemFileSystem());
    if (::geteuid() != 0) { // the superuser writes in any folder
        EXPECT_FALSE(std::filesystem::exists(LogName));
    }
    ::chmod(".", 0755);
}

} // namespace
} // namespace dravik
