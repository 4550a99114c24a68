// A .cfg save and a settings save stopped at any step of the file work, by a failing call or by
// the death of the process, leave the old file or the new one, never a broken one.
#include "config/ConfigFile.h"
#include "config/Settings.h"
#include "platform/posix/base/FileSystem.h"
#include "support/Files.h"
#include "support/Messages.h"
#include "support/NoUnnamedFiles.h"
#include "support/TempFolder.h"

#include <cerrno>
#include <climits>
#include <fcntl.h>
#include <functional>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

namespace dravik {
namespace {

using test::MessageOf;
using test::ReadBytes;
using test::TTempFolder;
using test::WriteBytes;

// MessageOf's result is compared with this text to tell a save that threw nothing from one that
// failed, so it must match what MessageOf gives when the work raises no exception.
constexpr const char* NoException = "<no exception>";
// Upper bound for the step loop below: if a save ever made this many seam calls, the loop would
// end without its break and the EXPECT_LT after it would fail.
constexpr int MostCalls = 1000; // far more than one save makes

// Fails the call with the given number, counting every call of the seam from 1, with EIO.
class TCountdownFileSystem : public FileSystem {
public:
    // failing is the 1-based number of the one call to fail; a number the save never reaches
    // leaves every call to the system.
    explicit TCountdownFileSystem(int failing) : Failing(failing) {}

    // Counts every seam call, including the failed one and any after it, so the test can tell
    // afterwards whether the save got as far as the step it was given.
    int Calls = 0;

    // Each override asks Due first, so the count advances on every call whether it fails or passes
    // through.
    int Open(const char* path, int flags, mode_t mode) override {
        return Due() ? Fail() : FileSystem::Open(path, flags, mode);
    }
    ssize_t Read(int fd, void* data, size_t size) override {
        return Due() ? Fail() : FileSystem::Read(fd, data, size);
    }
    ssize_t Write(int fd, const void* data, size_t size) override {
        return Due() ? Fail() : FileSystem::Write(fd, data, size);
    }
    off_t Seek(int fd, off_t offset, int whence) override {
        return Due() ? Fail() : FileSystem::Seek(fd, offset, whence);
    }
    int Sync(int fd) override { return Due() ? Fail() : FileSystem::Sync(fd); }
    int Close(int fd) override {
        const int result = FileSystem::Close(fd); // the descriptor is gone either way
        return Due() ? Fail() : result;
    }
    int Lock(int fd, int operation) override {
        return Due() ? Fail() : FileSystem::Lock(fd, operation);
    }
    int Stat(int fd, struct stat* info) override {
        return Due() ? Fail() : FileSystem::Stat(fd, info);
    }
    int StatPath(const char* path, struct stat* info) override {
        return Due() ? Fail() : FileSystem::StatPath(path, info);
    }
    int StatLinkPath(const char* path, struct stat* info) override {
        return Due() ? Fail() : FileSystem::StatLinkPath(path, info);
    }
    int ChangeMode(int fd, mode_t mode) override {
        return Due() ? Fail() : FileSystem::ChangeMode(fd, mode);
    }
    int Rename(const char* from, const char* to) override {
        return Due() ? Fail() : FileSystem::Rename(from, to);
    }
    int Unlink(const char* path) override { return Due() ? Fail() : FileSystem::Unlink(path); }
    int OpenAt(int folder, const char* name, int flags, mode_t mode) override {
        return Due() ? Fail() : FileSystem::OpenAt(folder, name, flags, mode);
    }
    int StatAt(int folder, const char* name, struct stat* info, int flags) override {
        return Due() ? Fail() : FileSystem::StatAt(folder, name, info, flags);
    }
    ssize_t ReadLinkAt(int folder, const char* name, char* buffer, size_t size) override {
        return Due() ? Fail() : FileSystem::ReadLinkAt(folder, name, buffer, size);
    }
    int LinkAt(int fromFolder, const char* from, int toFolder, const char* to, int flags) override {
        return Due() ? Fail() : FileSystem::LinkAt(fromFolder, from, toFolder, to, flags);
    }
    int RenameAt(int fromFolder, const char* from, int toFolder, const char* to) override {
        return Due() ? Fail() : FileSystem::RenameAt(fromFolder, from, toFolder, to);
    }
    int UnlinkAt(int folder, const char* name, int flags) override {
        return Due() ? Fail() : FileSystem::UnlinkAt(folder, name, flags);
    }
    ssize_t ReadEntries(int folder, void* buffer, size_t size) override {
        return Due() ? Fail() : FileSystem::ReadEntries(folder, buffer, size);
    }
    int ChangeOwner(int fd, uid_t owner, gid_t group) override {
        return Due() ? Fail() : FileSystem::ChangeOwner(fd, owner, group);
    }
    ssize_t ListAttributes(int fd, char* names, size_t size) override {
        return Due() ? Fail() : FileSystem::ListAttributes(fd, names, size);
    }
    ssize_t GetAttribute(int fd, const char* name, void* value, size_t size) override {
        return Due() ? Fail() : FileSystem::GetAttribute(fd, name, value, size);
    }
    int SetAttribute(int fd, const char* name, const void* value, size_t size, int flags) override {
        return Due() ? Fail() : FileSystem::SetAttribute(fd, name, value, size, flags);
    }
    // ResolvePath reports failure by a null pointer rather than -1, so it cannot use Fail.
    char* ResolvePath(const char* path, char* buffer) override {
        if (Due()) {
            errno = EIO;
            return nullptr;
        }
        return FileSystem::ResolvePath(path, buffer);
    }

private:
    // Pre-increment numbers the first call 1, and only the call whose number equals Failing fails:
    // with Failing 3, calls 1 and 2 pass, call 3 fails with EIO, calls 4 on pass again.
    bool Due() { return ++Calls == Failing; }
    // The -1 converts to the int, ssize_t and off_t returns alike.
    static int Fail() {
        errno = EIO;
        return -1;
    }

    int Failing;
};

// The process dies where the complete file would take the real one's name: at the rename over
// an old file, at the link of a new one.
template <typename Base>
class TKilledAtPlacing : public Base {
public:
    // Name is the bare file name, compared against the name a link is made under.
    explicit TKilledAtPlacing(std::string name) : Name(std::move(name)) {}

    int LinkAt(int fromFolder, const char* from, int toFolder, const char* to, int flags) override {
        // Only a link under the real name kills, so any link made under another name still goes to
        // Base.
        if (Name == to) {
            ::raise(SIGKILL);
        }
        return Base::LinkAt(fromFolder, from, toFolder, to, flags);
    }
    // Every rename kills, whatever its names; SIGKILL cannot be caught, so the return is not
    // reached in practice.
    int RenameAt(int, const char*, int, const char*) override {
        ::raise(SIGKILL);
        return -1;
    }

private:
    std::string Name;
};

// Records the temporary names a save gives its file, in the folder of path.
class TRecordingFileSystem : public FileSystem {
public:
    // folder is expected to end in a slash, so that Folder + name gives a full path.
    explicit TRecordingFileSystem(std::string folder) : Folder(std::move(folder)) {}

    std::vector<std::string> Created;

    int OpenAt(int folder, const char* name, int flags, mode_t mode) override {
        // An exclusive create is recorded under its name, and every link under the name it gives;
        // the test below relies on a save over an old file producing exactly one such name.
        if ((flags & O_EXCL) != 0) {
            Created.push_back(Folder + name);
        }
        return FileSystem::OpenAt(folder, name, flags, mode);
    }
    int LinkAt(int fromFolder, const char* from, int toFolder, const char* to, int flags) override {
        Created.push_back(Folder + to);
        return FileSystem::LinkAt(fromFolder, from, toFolder, to, flags);
    }

private:
    std::string Folder;
};

// Two records differ only in hmin, so Record(10) and Record(20) serve as distinct old and new
// contents that still compare equal after a round trip.
TTerminalConfig Record(int32_t hmin) {
    TTerminalConfig config;
    config.Tanks[2] = {1, hmin, 50, 90};
    config.Script.Add(" 04 01 02");
    config.Script.Add(" 00");
    return config;
}

// Throws through when the file cannot be read, which the test uses to get the message for a
// missing file.
TTerminalConfig Loaded(const std::string& path) {
    TTerminalConfig config;
    config = ReadConfigFile(path);
    return config;
}

// One kind of save: what it does to the file at path, the old content it meets (empty: no
// file) and the content it should leave.
struct TSave {
    const char* Name;
    std::string FileName;
    // Empty means no file is written before the save, so the case is a save of a new file.
    std::string Old;
    std::function<void(const std::string&)> Run;
    // The exact bytes the folder must hold under FileName once the save has completed.
    std::string New;
};

std::vector<TSave> Saves() {
    // The settings cases check that a save over an old file keeps its comment and its other
    // section and changes only port 3 to 9, while a new file gets only the [conn] section.
    const std::string oldSettings = "; mine\r\n[conn]\r\nport=3\r\n[keep]\r\nthis=1\r\n";
    const auto saveConfig = [](const std::string& path) { SaveConfigFile(path, Record(20)); };
    const auto savePort = [](const std::string& path) { SavePortSetting(path, 9); };
    return {
        {"cfg over an old file", "a.cfg", ConfigToXml(Record(10)), saveConfig,
         ConfigToXml(Record(20))},
        {"new cfg", "a.cfg", "", saveConfig, ConfigToXml(Record(20))},
        {"settings over an old file", "s.ini", oldSettings, savePort,
         "; mine\r\n[conn]\r\nport=9\r\n[keep]\r\nthis=1\r\n"},
        {"new settings", "s.ini", "", savePort, "[conn]\r\nport=9\r\n"},
    };
}

std::set<std::string> OnlyThe(const std::string& name) {
    return {name};
}

// The folder's names but the settings' companion lock, which a settings save leaves by design.
std::set<std::string> SavedNames(const TTempFolder& folder) {
    // Any name ending in .lock is dropped, so only the saved file and possible leftovers remain to
    // be compared.
    std::set<std::string> names = folder.Names();
    std::erase_if(names, [](const std::string& name) { return name.ends_with(".lock"); });
    return names;
}

TEST(InterruptedSave, AFailingCallAtAnyStepLeavesTheOldFileOrTheNewOne) {
    for (const TSave& save : Saves()) {
        SCOPED_TRACE(save.Name);
        int failed = 0;
        // step is declared outside the loop so that the check after it can see how far the loop
        // got.
        int step = 1;
        for (; step < MostCalls; ++step) {
            SCOPED_TRACE(step);
            // A fresh folder per step, so a leftover from one step cannot be mistaken for one from
            // the next.
            TTempFolder folder;
            const std::string path = folder.File(save.FileName);
            if (!save.Old.empty()) {
                WriteBytes(path, save.Old);
            }
            TCountdownFileSystem countdown(step);
            std::string message;
            {
                // The seam is swapped only for the save itself; the checks below run after scoped
                // is gone.
                ScopedFileSystem scoped(countdown);
                message = MessageOf([&] { save.Run(path); });
            }
            const std::set<std::string> present = SavedNames(folder);
            // An empty folder is allowed only when there was no old file to keep.
            if (present.empty()) {
                EXPECT_TRUE(save.Old.empty());
            } else {
                EXPECT_EQ(present, OnlyThe(save.FileName)); // no temporary file left
                const std::string now = ReadBytes(path);
                // Either whole content is accepted, never a mixture of the two.
                EXPECT_TRUE(now == save.Old || now == save.New) << now;
            }
            // A save that threw nothing, whether no call failed or the failed one did not stop it,
            // must have left the new content.
            if (message == NoException) {
                EXPECT_EQ(ReadBytes(path), save.New);
            } else {
                ++failed;
            }
            // Example: a save making 12 calls completes at step 13 with Calls 12, so every step
            // from 1 to 12 has had its failing run.
            if (countdown.Calls < step) {
                break; // the save ended before the call that was to fail: every step was tried
            }
        }
        // The loop must have ended by its break, and more than three steps must have reported a
        // failure to the caller.
        EXPECT_LT(step, MostCalls);
        EXPECT_GT(failed, 3);
    }
}

// Runs save in a child process that dies where the file takes its name; true when it died
// there.
template <typename Base>
bool KilledAtPlacing(const std::string& name, const std::function<void()>& save) {
    // Forked so that SIGKILL ends only the child; the parent then inspects what the killed save
    // left on disk.
    const pid_t child = ::fork();
    if (child == 0) {
        TKilledAtPlacing<Base> killing(name);
        ScopedFileSystem scoped(killing);
        // Whatever the save throws in the child is swallowed, and _exit ends it without running
        // the parent's cleanup; a child that exits this way is not signalled, so KilledAtPlacing
        // returns false.
        try {
            save();
        } catch (...) {
        }
        ::_exit(0);
    }
    int status = 0;
    // A failed fork gives -1, which fails the first test here.
    return child > 0 && ::waitpid(child, &status, 0) == child && WIFSIGNALED(status) &&
           WTERMSIG(status) == SIGKILL;
}

TEST(InterruptedSave, AProcessKilledAtTheRenameLeavesTheOldFileAndALeftoverTheNextSaveRemoves) {
    // true runs on the real FileSystem, false on TNoUnnamedFiles, so the path through a named
    // temporary file is covered too.
    for (const bool unnamed : {true, false}) {
        for (const TSave& save : Saves()) {
            SCOPED_TRACE(std::string(save.Name) + (unnamed ? "" : ", without O_TMPFILE"));
            TTempFolder folder;
            const std::string path = folder.File(save.FileName);
            if (!save.Old.empty()) {
                WriteBytes(path, save.Old);
            }
            const auto run = [&] { save.Run(path); };
            ASSERT_TRUE(unnamed ? KilledAtPlacing<FileSystem>(save.FileName, run)
                                : KilledAtPlacing<test::TNoUnnamedFiles>(save.FileName, run));

            std::set<std::string> names = SavedNames(folder);
            // The real name stays only when there was an old file; erase returns how many names it
            // removed, 0 or 1.
            EXPECT_EQ(names.erase(save.FileName), save.Old.empty() ? 0u : 1u);
            if (unnamed && save.Old.empty()) {
                EXPECT_TRUE(names.empty()); // a file without a name goes with its process
            } else {
                ASSERT_EQ(names.size(), 1u);
                const std::string leftover = *names.begin();
                EXPECT_TRUE(leftover.starts_with("." + save.FileName + ".")) << leftover;
                EXPECT_EQ(ReadBytes(folder.File(leftover)), save.New); // complete, never in place
            }
            EXPECT_EQ(ReadBytes(path), save.Old);

            // The next run reads the real file; its save removes the dead process's leftover.
            if (save.FileName.ends_with(".cfg")) {
                // A later run must see the old state: for a .cfg a missing file message or the old
                // record, for settings port 1 when there was no file and 3 from the old one.
                if (save.Old.empty()) {
                    EXPECT_EQ(MessageOf([&] { Loaded(path); }),
                              "Cannot open file \"" + path + "\". No such file or directory");
                } else {
                    EXPECT_EQ(Loaded(path), Record(10));
                }
            } else {
                EXPECT_EQ(LoadPortSetting(path), save.Old.empty() ? 1 : 3);
            }
            // A save that completes must leave exactly the file, with the dead process's leftover
            // gone.
            EXPECT_EQ(MessageOf(run), NoException);
            EXPECT_EQ(ReadBytes(path), save.New);
            EXPECT_EQ(SavedNames(folder), OnlyThe(save.FileName));
        }
    }
}

// The temporary name a save in this process takes after the one it just took.
std::string NextTemporaryName(const std::string& taken, int ahead) {
    // Parses the counter between the last dot before ".tmp" and ".tmp" and adds ahead; for example
    // ".a.cfg.5.tmp" with ahead 1 gives ".a.cfg.6.tmp".
    const size_t end = taken.rfind(".tmp");
    const size_t dot = taken.rfind('.', end - 1);
    const int counter = std::stoi(taken.substr(dot + 1, end - dot - 1));
    return taken.substr(0, dot + 1) + std::to_string(counter + ahead) + ".tmp";
}

TEST(InterruptedSave, ALeftoverUnderTheNameASaveWouldTakeIsPassedOverAndNeverFollowed) {
    TTempFolder folder;
    const std::string path = folder.File("a.cfg");
    const std::string elsewhere = folder.File("elsewhere");
    WriteBytes(elsewhere, "not to be touched");
    WriteBytes(path, "old");
    TRecordingFileSystem recording(folder.Path + "/");
    {
        ScopedFileSystem scoped(recording);
        SaveConfigFile(path, Record(10));
    }
    ASSERT_EQ(recording.Created.size(), 1u);
    // The name taken next and the one after it are planted: a regular file and a link to a file
    // outside the save.
    const std::string planted = NextTemporaryName(recording.Created[0], 1);
    const std::string linked = NextTemporaryName(recording.Created[0], 2);
    WriteBytes(planted, "stale");
    ASSERT_EQ(::symlink(elsewhere.c_str(), linked.c_str()), 0);

    // This save must pass over both planted names, neither writing the stale file nor following
    // the link.
    SaveConfigFile(path, Record(20));
    EXPECT_EQ(Loaded(path), Record(20));
    EXPECT_EQ(ReadBytes(planted), "stale");
    EXPECT_EQ(ReadBytes(elsewhere), "not to be touched");
    // Neither planted name is removed by the save.
    EXPECT_EQ(folder.Names().size(), 4u); // a.cfg, elsewhere and the two planted names
}

} // namespace
} // namespace dravik
