// Saves of the settings file by several processes at once, and the port map read once for many
// look-ups.
#include "config/IniFile.h"
#include "config/Settings.h"
#include "platform/posix/base/FileSystem.h"
#include "support/Files.h"
#include "support/TempFolder.h"

#include <string>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

namespace dravik {
namespace {

using test::ReadBytes;
using test::TTempFolder;
using test::WriteBytes;

constexpr int Tries = 50;
constexpr int LastPortNumber = 255;

// Starts a process that waits for the start pipe's writing end to close, then saves the device
// under number; its exit status is 0 when the save raised nothing.
pid_t StartSaver(const int (&startPipe)[2], const std::string& path, int32_t number,
                 const std::string& device) {
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(startPipe[1]); // else its own copy would keep the pipe open
        char ignored = 0;
        const bool started = ::read(startPipe[0], &ignored, 1) == 0; // all set off together
        try {
            SavePortDevice(path, number, device);
        } catch (...) {
            ::_exit(1);
        }
        ::_exit(started ? 0 : 2);
    }
    return child;
}

bool EndedWell(pid_t child) {
    int status = 0;
    return ::waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

TEST(SettingsConcurrency, TwoProcessesSavingAtOnceKeepBothKeys) {
    TTempFolder folder;
    const std::string path = folder.File("s.ini");
    for (int attempt = 0; attempt < Tries; ++attempt) {
        SCOPED_TRACE(attempt);
        WriteBytes(path, "[conn]\r\nport=3\r\n");
        int start[2];
        ASSERT_EQ(::pipe(start), 0);
        const pid_t first = StartSaver(start, path, 97, "/dev/ttyFirst");
        const pid_t second = StartSaver(start, path, 98, "/dev/ttySecond");
        ::close(start[0]);
        ::close(start[1]); // sets both off
        ASSERT_TRUE(EndedWell(first));
        ASSERT_TRUE(EndedWell(second));

        const TIniFile saved(ReadBytes(path));
        EXPECT_EQ(saved.Read("ports", "com97"), "/dev/ttyFirst");
        EXPECT_EQ(saved.Read("ports", "com98"), "/dev/ttySecond");
        EXPECT_EQ(saved.Read("conn", "port"), "3");
    }
}

// Counts the opens of one file.
class TCountingFileSystem : public FileSystem {
public:
    explicit TCountingFileSystem(std::string path) : Path(std::move(path)) {}

    int Opens = 0;

    int Open(const char* path, int flags, mode_t mode) override {
        Opens += Path == path ? 1 : 0;
        return FileSystem::Open(path, flags, mode);
    }

private:
    std::string Path;
};

TEST(SettingsConcurrency, AResolverReadsTheSettingsFileOnceForEveryNumber) {
    TTempFolder folder;
    const std::string path = folder.File("s.ini");
    std::string text = "[ports]\r\n";
    for (int i = 0; i < 20000; ++i) { // a large file: each read of it would show
        text += "other" + std::to_string(i) + "=/dev/null\r\n";
    }
    text += "COM7=/dev/ttyMapped\r\ncom7=/dev/ttyLater\r\ncom40=\r\n";
    WriteBytes(path, text);

    TCountingFileSystem counting(path);
    const ScopedFileSystem scoped(counting);
    const TPortResolver resolver = MakePortResolver(path);
    for (int32_t number = 0; number <= LastPortNumber; ++number) {
        resolver(number);
    }
    EXPECT_EQ(resolver(7), "/dev/ttyMapped") << "the first of a name, letter case ignored";
    EXPECT_EQ(resolver(40), "/dev/ttyUSB7") << "an empty entry leaves the fixed table's device";
    EXPECT_EQ(resolver(200), "");
    EXPECT_EQ(counting.Opens, 1);
}

} // namespace
} // namespace dravik
