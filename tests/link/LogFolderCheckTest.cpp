/*
 * Checks that LinkLogFolderFault returns 0 for a folder it can write to and the errno for a full
 * disk, a missing folder or a file in the folder's place, and that each check leaves the test's
 * folder as it found it.
 */
#include "link/LogFolderCheck.h"

#include "platform/posix/base/FileSystem.h"
#include "support/Files.h"
#include "support/TempFolder.h"

#include <cerrno>
#include <filesystem>
#include <optional>
#include <set>

#include <gtest/gtest.h>

namespace dravik::test {
namespace {

// Every write finds the disk full.
struct FullDisk : FileSystem {
    // Failing every write with ENOSPC stands for a full disk while a ScopedFileSystem holds this
    // object.
    ssize_t Write(int, const void*, size_t) override {
        errno = ENOSPC;
        return -1;
    }
};

TEST(LogFolderCheck, NamesWhyNoLogCouldBeWrittenAndLeavesNothingBehind) {
    struct Case {
        const char* what;
        std::string folder; // under the test's folder
        bool fullDisk;
        int fault;
    };
    TTempFolder base;
    std::filesystem::create_directory(base.File("logs"));
    // The empty regular file named "file" is what makes the "file" case end with ENOTDIR.
    WriteBytes(base.File("file"), "");
    for (const Case& c :
         {Case{"a folder with room", "logs", false, 0}, Case{"a full disk", "logs", true, ENOSPC},
          Case{"a missing folder", "missing", false, ENOENT},
          Case{"a file in its place", "file", false, ENOTDIR}}) {
        SCOPED_TRACE(c.what);
        FullDisk full;
        // The optional installs FullDisk only for the full-disk case, and it goes out of scope
        // with each iteration.
        std::optional<ScopedFileSystem> useFull;
        if (c.fullDisk) {
            useFull.emplace(full);
        }
        EXPECT_EQ(LinkLogFolderFault(base.File(c.folder)), c.fault);
        // Nothing created by the check may remain, even when it fails.
        EXPECT_EQ(base.Names(), (std::set<std::string>{"logs", "file"}));
        EXPECT_TRUE(std::filesystem::is_empty(base.File("logs")));
    }
}

} // namespace
} // namespace dravik::test
