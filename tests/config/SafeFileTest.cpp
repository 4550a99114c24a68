/*
 * Tests ReplaceFile, which writes the new content apart from the real file and then puts it under
 * the real name, by swapping the FileSystem seam for TFailingFileSystem, which fails one kind of
 * call with a chosen errno. Each fault is run against an existing file and against a new name, and
 * the test checks the message, then that the old bytes, permission bits and folder listing are as
 * before. TFailingWithoutUnnamed repeats this where the system refuses unnamed files. Other tests
 * cover saves through symbolic links, the mode a new file gets from the umask, a full disk during
 * a configuration save and messages when the working folder has been removed.
 */
#include "config/SafeFile.h"

#include "config/ConfigFile.h"
#include "platform/posix/base/FileSystem.h"
#include "support/Files.h"
#include "support/Messages.h"
#include "support/TempFolder.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

namespace dravik {
namespace {

using test::MessageOf;
using test::ReadBytes;
using test::TTempFolder;
using test::WriteBytes;

// None fails nothing; each other value picks the kind of call TFailingFileSystem makes fail.
enum class TCall {
    None,
    OpenTarget,
    CreateTemporary,
    Write,
    ShortWrite,
    ChangeMode,
    Sync,
    Close,
    Link,
    Rename
};

// Fails one kind of call with an errno; every other call goes to the system.
class TFailingFileSystem : public FileSystem {
public:
    TFailingFileSystem(TCall call, int error) : Call(call), Error(error) {}

    int OpenAt(int folder, const char* name, int flags, mode_t mode) override {
        // O_TMPFILE spans several flag bits, so the whole mask is compared; an open for writing
        // only, without creating, is taken as opening the existing target.
        const bool creating = (flags & O_CREAT) != 0 || (flags & O_TMPFILE) == O_TMPFILE;
        const bool writing = (flags & O_ACCMODE) == O_WRONLY;
        if ((Call == TCall::CreateTemporary && creating) ||
            (Call == TCall::OpenTarget && writing && !creating)) {
            return Fail();
        }
        return FileSystem::OpenAt(folder, name, flags, mode);
    }
    ssize_t Write(int fd, const void* data, size_t size) override {
        // The first write passes on only half of what it is given and returns that count; any
        // later write fails, so the save meets the error while writing the rest, for example 50000
        // of 100000 bytes.
        if (Call == TCall::ShortWrite && !WroteOnce) {
            WroteOnce = true;
            return FileSystem::Write(fd, data, size / 2);
        }
        return Call == TCall::Write || Call == TCall::ShortWrite
                   ? Fail()
                   : FileSystem::Write(fd, data, size);
    }
    int ChangeMode(int fd, mode_t mode) override {
        return Call == TCall::ChangeMode ? Fail() : FileSystem::ChangeMode(fd, mode);
    }
    int Sync(int fd) override { return Call == TCall::Sync ? Fail() : FileSystem::Sync(fd); }
    int Close(int fd) override {
        const int result = FileSystem::Close(fd); // the descriptor is gone either way
        return Call == TCall::Close ? Fail() : result;
    }
    int LinkAt(int fromFolder, const char* from, int toFolder, const char* to, int flags) override {
        return Call == TCall::Link ? Fail()
                                   : FileSystem::LinkAt(fromFolder, from, toFolder, to, flags);
    }
    int RenameAt(int fromFolder, const char* from, int toFolder, const char* to) override {
        return Call == TCall::Rename ? Fail()
                                     : FileSystem::RenameAt(fromFolder, from, toFolder, to);
    }

private:
    // const, yet sets errno, which is not part of the object.
    int Fail() const {
        errno = Error;
        return -1;
    }

    TCall Call;
    int Error;
    // Set after the one half-length write a ShortWrite fault allows.
    bool WroteOnce = false;
};

struct TFault {
    TCall Call;
    int Error;
    std::string OverOldFile; // the message when a file is there, "%s" its full path
    // Empty means the save of a new file is expected to succeed.
    std::string NewFile;     // the message when there is none
};

// The pattern with "%s" the path and "%F" its folder.
std::string WithPath(std::string pattern, const std::string& path) {
    // Example: "%F" in a pattern saved under "/t/a.cfg" becomes "/t", the path up to its last
    // slash.
    pattern.replace(pattern.find("%s"), 2, path);
    const size_t folder = pattern.find("%F");
    return folder == std::string::npos
               ? pattern
               : pattern.replace(folder, 2, path.substr(0, path.rfind('/')));
}

TEST(SafeFile, AFailureAtAnyStepLeavesTheOldFileAndNoTemporaryFile) {
    const TFault cases[] = {
        {TCall::OpenTarget, EACCES, "Cannot open file \"%s\". Permission denied", ""},
        {TCall::CreateTemporary, EACCES,
         "Cannot write file \"%s\". The folder \"%F\" must be writable for a safe save",
         "Cannot create file \"%s\". Permission denied"},
        {TCall::CreateTemporary, ENOSPC, "Cannot write file \"%s\". No space left on device",
         "Cannot create file \"%s\". No space left on device"},
        {TCall::Write, ENOSPC, "Cannot write file \"%s\". No space left on device",
         "Cannot write file \"%s\". No space left on device"},
        {TCall::ShortWrite, ENOSPC, "Cannot write file \"%s\". No space left on device",
         "Cannot write file \"%s\". No space left on device"},
        {TCall::Write, EFBIG, "Cannot write file \"%s\". File too large",
         "Cannot write file \"%s\". File too large"},
        {TCall::ShortWrite, EFBIG, "Cannot write file \"%s\". File too large",
         "Cannot write file \"%s\". File too large"},
        {TCall::ChangeMode, EPERM, "Cannot write file \"%s\". Operation not permitted", ""},
        {TCall::Sync, EIO, "Cannot write file \"%s\". Input/output error",
         "Cannot write file \"%s\". Input/output error"},
        {TCall::Close, EIO, "Cannot write file \"%s\". Input/output error",
         "Cannot write file \"%s\". Input/output error"},
        {TCall::Link, EMLINK, "Cannot write file \"%s\". Too many links",
         "Cannot write file \"%s\". Too many links"},
        // A new file is linked straight in under its name: there is nothing to rename.
        {TCall::Rename, EXDEV, "Cannot write file \"%s\". Invalid cross-device link", ""},
    };
    // 100000 bytes, so a short write stops halfway, at 50000.
    const std::string content(100000, 'n');
    for (const TFault& c : cases) {
        SCOPED_TRACE(c.OverOldFile);
        TTempFolder folder;
        const std::string path = folder.File("a.cfg");
        const std::string base = folder.Path;
        WriteBytes(path, "old content");
        // A mode other than the usual one, to show that a failed save keeps the old file's bits.
        ASSERT_EQ(::chmod(path.c_str(), 0640), 0);
        {
            TFailingFileSystem failing(c.Call, c.Error);
            ScopedFileSystem scoped(failing);
            EXPECT_EQ(MessageOf([&] { ReplaceFile(path, content); }),
                      WithPath(c.OverOldFile, base + "/a.cfg"));
            // When NewFile is empty this save succeeds, so new.cfg stays in the folder and the
            // expected listing includes it.
            EXPECT_EQ(MessageOf([&] { ReplaceFile(folder.File("new.cfg"), content); }),
                      c.NewFile.empty() ? "<no exception>"
                                        : WithPath(c.NewFile, base + "/new.cfg"));
        }
        EXPECT_EQ(ReadBytes(path), "old content");
        struct stat info {};
        ASSERT_EQ(::stat(path.c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 07777, 0640u);
        // The only names allowed are the old file and, when it was saved, new.cfg: no temporary
        // file may be left.
        const std::set<std::string> expected = c.NewFile.empty()
                                                   ? std::set<std::string>{"a.cfg", "new.cfg"}
                                                   : std::set<std::string>{"a.cfg"};
        EXPECT_EQ(folder.Names(), expected);
    }
}

// The same faults where the file system has no unnamed files and the new file is named at once.
class TFailingWithoutUnnamed : public TFailingFileSystem {
public:
    using TFailingFileSystem::TFailingFileSystem;
    int OpenAt(int folder, const char* name, int flags, mode_t mode) override {
        // Refusing O_TMPFILE makes the save fall back to a temporary file with a name; other opens
        // still meet the fault checks of the base class.
        if ((flags & O_TMPFILE) == O_TMPFILE) {
            errno = EOPNOTSUPP;
            return -1;
        }
        return TFailingFileSystem::OpenAt(folder, name, flags, mode);
    }
};

TEST(SafeFile, WithoutUnnamedFilesAFailureAtAnyStepLeavesNoTemporaryFile) {
    const TCall calls[] = {TCall::CreateTemporary, TCall::Write, TCall::ChangeMode, TCall::Sync,
                           TCall::Close,           TCall::Rename};
    for (const TCall call : calls) {
        // The trace shows the enum's number, as TCall has no text form.
        SCOPED_TRACE(static_cast<int>(call));
        TTempFolder folder;
        const std::string path = folder.File("a.cfg");
        WriteBytes(path, "old content");
        {
            TFailingWithoutUnnamed failing(call, EIO);
            ScopedFileSystem scoped(failing);
            // Only that a message comes is checked here; the listing below shows that no named
            // temporary file is left.
            EXPECT_NE(MessageOf([&] { ReplaceFile(path, "new"); }), "<no exception>");
            // A named new file is given its mode by fchmod too: every step can fail it.
            EXPECT_NE(MessageOf([&] { ReplaceFile(folder.File("new.cfg"), "new"); }),
                      "<no exception>");
        }
        EXPECT_EQ(ReadBytes(path), "old content");
        EXPECT_EQ(folder.Names(), std::set<std::string>{"a.cfg"});
    }
}

TEST(SafeFile, KeepsThePermissionBitsAndALinkStaysALink) {
    TTempFolder folder;
    const std::string target = folder.File("real.cfg");
    const std::string link = folder.File("link.cfg");
    WriteBytes(target, "old");
    ASSERT_EQ(::chmod(target.c_str(), 0604), 0);
    // A relative target: the link resolves inside the folder.
    ASSERT_EQ(::symlink("real.cfg", link.c_str()), 0);

    // The save goes through the link to real.cfg: the link stays a link, the target gets the new
    // bytes and keeps 0604.
    ReplaceFile(link, "new content");
    struct stat info {};
    ASSERT_EQ(::lstat(link.c_str(), &info), 0);
    EXPECT_TRUE(S_ISLNK(info.st_mode));
    EXPECT_EQ(ReadBytes(target), "new content");
    ASSERT_EQ(::stat(target.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0604u);
    EXPECT_EQ(folder.Names(), (std::set<std::string>{"link.cfg", "real.cfg"}));

    const std::string dangling = folder.File("dangling.cfg");
    ASSERT_EQ(::symlink("nowhere/x.cfg", dangling.c_str()), 0);
    // A dangling link into a missing folder gives a create failure under the link's own path.
    EXPECT_EQ(MessageOf([&] { ReplaceFile(dangling, "x"); }),
              "Cannot create file \"" + folder.Path + "/dangling.cfg\". No such file or directory");
}

TEST(SafeFile, CreatesANewFileWithTheUsualModeAndReplacesAnOldOneWhole) {
    TTempFolder folder;
    const std::string path = folder.File("b.cfg");
    // With umask 022 a new file gets 0666 minus 022, giving 0644; the old mask is put back once
    // both saves are done.
    const mode_t mask = ::umask(022);
    ReplaceFile(path, "first, longer content");
    // A shorter second content must replace the first whole, leaving no tail of the 21-byte first
    // text behind the 6 bytes of the second.
    ReplaceFile(path, "second");
    ::umask(mask);
    EXPECT_EQ(ReadBytes(path), "second");
    struct stat info {};
    ASSERT_EQ(::stat(path.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0644u);
    EXPECT_EQ(folder.Names(), std::set<std::string>{"b.cfg"});
    EXPECT_EQ(MessageOf([&] { ReplaceFile(folder.File("none/c.cfg"), "x"); }),
              "Cannot create file \"" + folder.Path + "/none/c.cfg\". No such file or directory");
}

TEST(SafeFile, SavingAConfigurationOnAFullDiskKeepsTheOldOne) {
    TTempFolder folder;
    const std::string path = folder.File("c.cfg");
    WriteBytes(path, "the configuration of yesterday");
    TFailingFileSystem full(TCall::Write, ENOSPC);
    ScopedFileSystem scoped(full);
    TTerminalConfig config;
    // Only the reason is checked, as the start of the message depends on the path.
    EXPECT_NE(MessageOf([&] { SaveConfigFile(path, config); }).find("No space left on device"),
              std::string::npos);
    EXPECT_EQ(ReadBytes(path), "the configuration of yesterday");
    EXPECT_EQ(folder.Names(), std::set<std::string>{"c.cfg"});
}

TEST(SafeFile, AMessageNamesTheRelativePathWhenTheWorkingFolderIsGone) {
    TTempFolder folder;
    const std::string gone = folder.File("gone");
    ASSERT_EQ(::mkdir(gone.c_str(), 0700), 0);
    // The current folder is opened before chdir so that fchdir can come back after the folder is
    // gone.
    const int back = ::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(back, 0);
    ASSERT_EQ(::chdir(gone.c_str()), 0);
    // Removed after chdir, so the process works in a folder that no longer exists while the saves
    // run.
    ASSERT_EQ(::rmdir(gone.c_str()), 0);
    const std::string message = MessageOf([] { ReplaceFile("sub/a.cfg", "x"); });
    const std::string bare = MessageOf([] { ReplaceFile("a.cfg", "x"); });
    EXPECT_EQ(::fchdir(back), 0);
    ::close(back);
    EXPECT_EQ(message, "Cannot create file \"sub/a.cfg\". No such file or directory");
    // Only the start is checked: the relative name must appear as given, whatever reason follows.
    EXPECT_TRUE(bare.starts_with("Cannot create file \"a.cfg\". ")) << bare;
}

} // namespace
} // namespace dravik
