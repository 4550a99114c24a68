// The Windows side of the link log, under Wine: its lock against a second writer, its rotation,
// a failed write, and the check of the log folder.
#include "base/Text.h"
#include "link/LinkLog.h"
#include "link/LogFile.h"
#include "link/LogFolderCheck.h"
#include "platform/windows/base/WideText.h"
#include "platform/windows/base/Win32Files.h"

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace dravik {
namespace {

// A fresh folder that the link logs go to for one test.
class TLogFolder {
public:
    // The name is built from the process id and a counter that every folder in the process shares.
    // create_directory returns false when the folder already exists, so the loop moves on to the
    // next number.
    TLogFolder() {
        static int made = 0;
        do {
            Path = (std::filesystem::temp_directory_path() /
                    ("dravik-log-" + std::to_string(::GetCurrentProcessId()) + "-" +
                     std::to_string(made++)))
                       .generic_string();
        } while (!std::filesystem::create_directory(Path));
        // Link logs go to this folder until the destructor resets the setting and removes the
        // folder with everything in it.
        SetLinkLogFolder(Path);
    }
    ~TLogFolder() {
        SetLinkLogFolder("");
        std::error_code ignored;
        std::filesystem::remove_all(Path, ignored);
    }
    TLogFolder(const TLogFolder&) = delete;
    TLogFolder& operator=(const TLogFolder&) = delete;

    std::string File(const std::string& name) const { return Path + "/" + name; }

    std::string Path;
};

// What the listener heard, for the time of a test.
class THeard {
public:
    THeard() {
        // The destructor clears the listener, so a line logged after this object is gone does not
        // reach a dead this.
        SetLinkLogListener([this](const TLinkLogLine& line) { Lines.push_back(line); });
    }
    ~THeard() { SetLinkLogListener({}); }
    THeard(const THeard&) = delete;
    THeard& operator=(const THeard&) = delete;

    bool Has(TLinkLogEvent event) const {
        for (const TLinkLogLine& line : Lines) {
            if (line.Event == event) {
                return true;
            }
        }
        return false;
    }

    std::vector<TLinkLogLine> Lines;
};

// A missing or unreadable file counts as 0 bytes.
uintmax_t SizeOf(const std::string& path) {
    std::error_code error;
    const uintmax_t size = std::filesystem::file_size(path, error);
    return error ? 0 : size;
}

TEST(WindowsLinkLog, AppendsBlocksAndRefusesASecondWriterWhileOpen) {
    TLogFolder folder;
    { TLinkLog first(1, true); }
    // One log that opens and closes writes one block, which sets the unit the later size check
    // counts in.
    const uintmax_t oneBlock = SizeOf(folder.File("port1.log"));
    ASSERT_GT(oneBlock, 0U);
    THeard heard;
    {
        TLinkLog held(1, true);
        TLinkLog second(1, true);
        EXPECT_TRUE(heard.Has(TLinkLogEvent::Unavailable));
    }
    // Only held appended a block; second, refused while held was open, reported Unavailable and
    // added nothing.
    EXPECT_EQ(SizeOf(folder.File("port1.log")), 2 * oneBlock); // the second wrote nothing
}

TEST(WindowsLinkLog, SetsABigLogAsideBeforeTheNextBlock) {
    TLogFolder folder;
    // The file holds MaxLinkLogBytes plus 2 bytes, counting the newline. It is moved whole to
    // port2.log.1, and a fresh, small port2.log takes the new block.
    std::ofstream(folder.File("port2.log"), std::ios::binary)
        << std::string(static_cast<size_t>(MaxLinkLogBytes) + 1, 'x') << '\n';
    { TLinkLog log(2, true); }
    EXPECT_EQ(SizeOf(folder.File("port2.log.1")), static_cast<uintmax_t>(MaxLinkLogBytes) + 2);
    EXPECT_GT(SizeOf(folder.File("port2.log")), 0U);
    EXPECT_LT(SizeOf(folder.File("port2.log")), 1024U);
}

// Every write finds the disk full.
struct TFullDisk : Win32Files {
    // Every write fails with ERROR_DISK_FULL and reports no bytes written.
    BOOL Write(HANDLE, const void*, DWORD, DWORD*) override {
        ::SetLastError(ERROR_DISK_FULL);
        return FALSE;
    }
};

TEST(WindowsLinkLog, AFailedWriteStopsTheLogAndSaysSo) {
    TLogFolder folder;
    THeard heard;
    TFullDisk full;
    {
        const ScopedWin32Files useFiles(full);
        TLinkLog log(3, true);
    }
    // The failed write stops the log, which the listener hears as Stopped, and it leaves the file
    // empty.
    EXPECT_TRUE(heard.Has(TLinkLogEvent::Stopped));
    EXPECT_EQ(SizeOf(folder.File("port3.log")), 0U);
}

// The file opened turns out a link, planted after the check by name: the log refuses it.
struct TPlantedLink : Win32Files {
    // The real identity query runs and its result is kept, but the reparse-point flag is added, so
    // the opened file looks like a link.
    BOOL Identity(HANDLE file, BY_HANDLE_FILE_INFORMATION* info) override {
        const BOOL done = Win32Files::Identity(file, info);
        info->dwFileAttributes |= FILE_ATTRIBUTE_REPARSE_POINT;
        return done;
    }
};

TEST(WindowsLinkLog, RefusesALinkPlantedBeforeTheOpen) {
    TLogFolder folder;
    TPlantedLink planted;
    const ScopedWin32Files useFiles(planted);
    TLogFile file;
    EXPECT_EQ(file.Open(folder.File("port4.log")).Failure, Cp1251("это не обычный файл"));
    EXPECT_FALSE(file.IsOpen());
}

// LinkLogFolderFault returns an errno value: 0 for a writable folder, ENOSPC when writes find the
// disk full, ENOENT for a missing path and ENOTDIR for a file. Its trial writes leave the folder
// empty.
TEST(WindowsLogFolderCheck, NamesWhyNoLogCouldBeWrittenAndLeavesNothingBehind) {
    TLogFolder folder;
    std::filesystem::create_directory(folder.File("logs"));
    std::ofstream(folder.File("file")) << "";
    TFullDisk full;
    EXPECT_EQ(LinkLogFolderFault(folder.File("logs")), 0);
    {
        const ScopedWin32Files useFiles(full);
        EXPECT_EQ(LinkLogFolderFault(folder.File("logs")), ENOSPC);
    }
    EXPECT_EQ(LinkLogFolderFault(folder.File("missing")), ENOENT);
    EXPECT_EQ(LinkLogFolderFault(folder.File("file")), ENOTDIR);
    EXPECT_TRUE(std::filesystem::is_empty(folder.File("logs")));
}

} // namespace
} // namespace dravik
