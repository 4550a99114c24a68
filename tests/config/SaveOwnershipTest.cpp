// What a save keeps of the file it replaces and what it lets others see meanwhile: owner, group,
// mode, ACL and attributes; no content readable before its time; no leftovers after a kill; links
// judged at every depth; paths as long as the system takes.
#include "config/ConfigFile.h"
#include "config/SafeFile.h"
#include "platform/posix/base/FileSystem.h"
#include "support/Files.h"
#include "support/Messages.h"
#include "support/NoUnnamedFiles.h"
#include "support/TempFolder.h"
#include "support/TestUsers.h"

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <fcntl.h>
#include <filesystem>
#include <random>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

namespace dravik {
namespace {

using test::MessageOf;
using test::ReadBytes;
using test::TNoUnnamedFiles;
using test::TTempFolder;
using test::TTestUsers;
using test::WriteBytes;

// The extended attribute name under which Linux keeps a file's access ACL; the tests set the ACL
// and compare it through this attribute as raw bytes.
constexpr const char* AccessAcl = "system.posix_acl_access";
constexpr const char* NoteAttribute = "user.dravik.note";
constexpr int KillRounds = 50;
constexpr auto KillLoopBound = std::chrono::seconds(120); // far beyond what 50 rounds take
// Each wait before a kill is drawn from 0 to this many microseconds, so kills land at different
// points in a save.
constexpr int LongestDelayUs = 3000;
// Kept a few characters below Linux's PATH_MAX of 4096, which also counts the terminating zero.
constexpr size_t LongPath = 4090;

// The bytes of a POSIX ACL as the kernel keeps it in its attribute: a version, then entries.
class TAcl {
public:
    // Every ACL value starts with the version word. Entries follow in the order they are added,
    // each as a 16-bit tag, 16-bit permissions and a 32-bit id, all in the host's byte order.
    TAcl() { Put32(Version); }
    // Entries without an id, such as the owner, group, mask and other ones, take Undefined.
    // Returning *this lets entries be chained, as the first test does.
    TAcl& Entry(uint16_t tag, uint16_t permissions, uint32_t id = Undefined) {
        Put16(tag);
        Put16(permissions);
        Put32(id);
        return *this;
    }
    const std::string& Bytes() const { return Data; }

    static constexpr uint16_t UserObject = 0x01, User = 0x02, GroupObject = 0x04, Mask = 0x10,
                              Other = 0x20;

private:
    static constexpr uint32_t Version = 2;
    static constexpr uint32_t Undefined = 0xFFFFFFFF;
    // Copies the value's in-memory bytes, so the layout follows the host's byte order.
    void Put16(uint16_t v) { Data.append(reinterpret_cast<const char*>(&v), sizeof v); }
    void Put32(uint32_t v) { Data.append(reinterpret_cast<const char*>(&v), sizeof v); }
    std::string Data;
};

std::string AttributeOf(const std::string& path, const char* name) {
    char value[1024];
    const ssize_t size = ::getxattr(path.c_str(), name, value, sizeof value);
    return size < 0 ? "<none>" : std::string(value, static_cast<size_t>(size));
}

// A failed stat is not reported: the zero-filled struct comes back, so the later owner and mode
// checks fail instead of this call.
struct stat StatOf(const std::string& path) {
    struct stat info {};
    ::stat(path.c_str(), &info);
    return info;
}

TEST(SaveOwnership, RootsSaveKeepsOwnerGroupModeAclAndAttributes) {
    TTestUsers users;
    if (!users.Available()) {
        GTEST_SKIP() << "needs root to make two users";
    }
    TTempFolder folder;
    // The folder is opened to everyone so that the first user, who does not own it, can create the
    // temporary file of the last save in it.
    ASSERT_EQ(::chmod(folder.Path.c_str(), 0777), 0);
    const std::string path = folder.File("a.cfg");
    WriteBytes(path, "old");
    // The file belongs to a non-root user and group, so root's save must hand both back instead of
    // leaving the new file root's.
    ASSERT_EQ(::chown(path.c_str(), users.FirstId(), users.GroupId()), 0);
    // Owner read-write, second user read-write through a named entry, group read, others nothing.
    // The mask of 6 leaves the named entry its write right.
    const TAcl acl = TAcl()
                         .Entry(TAcl::UserObject, 6)
                         .Entry(TAcl::User, 6, users.SecondId())
                         .Entry(TAcl::GroupObject, 4)
                         .Entry(TAcl::Mask, 6)
                         .Entry(TAcl::Other, 0);
    // A file system that refuses the ACL attribute skips the test rather than failing it.
    if (::setxattr(path.c_str(), AccessAcl, acl.Bytes().data(), acl.Bytes().size(), 0) != 0) {
        GTEST_SKIP() << "the file system has no ACLs: " << std::strerror(errno);
    }
    ASSERT_EQ(::setxattr(path.c_str(), NoteAttribute, "tank farm", 9, 0), 0);
    // The mode is read only after the ACL is set, so it is the mode the file has together with
    // that ACL.
    const mode_t mode = StatOf(path).st_mode & 07777;

    // Both save paths are checked: O_TMPFILE through the plain file system, and named temporary
    // files through TNoUnnamedFiles. Both seams are built each round, but only one is installed.
    for (const bool unnamed : {true, false}) {
        SCOPED_TRACE(unnamed ? "O_TMPFILE" : "without O_TMPFILE");
        TNoUnnamedFiles named;
        FileSystem plain;
        ScopedFileSystem scoped(unnamed ? plain : named);
        ReplaceFile(path, unnamed ? "by root" : "by root again");
        const struct stat info = StatOf(path);
        EXPECT_EQ(info.st_uid, users.FirstId());
        EXPECT_EQ(info.st_gid, users.GroupId());
        EXPECT_EQ(info.st_mode & 07777, mode);
        EXPECT_EQ(AttributeOf(path, AccessAcl), acl.Bytes());
        EXPECT_EQ(AttributeOf(path, NoteAttribute), "tank farm");
    }
    // The entry works: the second user, named in the ACL, may write the file in place.
    EXPECT_EQ(
        users.RunAs(users.SecondId(), [&] { return ::open(path.c_str(), O_WRONLY) >= 0 ? 0 : 1; }),
        0);
    // The owner's own save keeps them too.
    EXPECT_EQ(users.RunAs(users.FirstId(),
                          [&] {
                              // RunAs treats 0 as success; any exception text from the save turns
                              // into 1.
                              return MessageOf([&] { ReplaceFile(path, "by owner"); }) ==
                                             "<no exception>"
                                         ? 0
                                         : 1;
                          }),
              0);
    EXPECT_EQ(ReadBytes(path), "by owner");
    EXPECT_EQ(StatOf(path).st_gid, users.GroupId());
    EXPECT_EQ(AttributeOf(path, AccessAcl), acl.Bytes());
    // No temporary file from any of the three saves is left beside the saved one.
    EXPECT_EQ(folder.Names(), std::set<std::string>{"a.cfg"});
}

// What the file being saved looked like when it first took a name in the folder.
struct TFirstName {
    // Set only when LinkAt or RenameAt saw the file and could stat it.
    bool Seen = false;
    bool Unnamed = false;   // created with O_TMPFILE
    mode_t CreatedMode = 0; // the mode asked at creation
    struct stat Info {};
    std::string Path; // its name, when it was created with one
};

// Watches the creation of the new file and the first call that gives it a name.
template <typename Base>
class TWatchingFileSystem : public Base {
public:
    explicit TWatchingFileSystem(std::string folder) : Folder(std::move(folder)) {}

    TFirstName Watched;

    // Records each successful create, O_TMPFILE or O_CREAT, so the record holds the last file made
    // before it took a name. O_TMPFILE is tested as a whole mask because its value includes
    // O_DIRECTORY's bit.
    int OpenAt(int folder, const char* name, int flags, mode_t mode) override {
        const int fd = Base::OpenAt(folder, name, flags, mode);
        if (fd >= 0 && ((flags & O_TMPFILE) == O_TMPFILE || (flags & O_CREAT) != 0)) {
            Watched.Unnamed = (flags & O_TMPFILE) == O_TMPFILE;
            Watched.CreatedMode = mode;
            // An unnamed file has no path yet. A named one is joined to the folder, which
            // WatchSave passes with its trailing slash.
            Watched.Path = Watched.Unnamed ? "" : Folder + name;
        }
        return fd;
    }
    // An O_TMPFILE file gets its first name here. With AT_EMPTY_PATH the source is the open
    // descriptor itself, so it is examined with fstat; otherwise the source path is examined with
    // stat.
    int LinkAt(int fromFolder, const char* from, int toFolder, const char* to, int flags) override {
        if (!Watched.Seen) {
            Watched.Seen = (flags & AT_EMPTY_PATH) != 0 ? ::fstat(fromFolder, &Watched.Info) == 0
                                                        : ::stat(from, &Watched.Info) == 0;
        }
        return Base::LinkAt(fromFolder, from, toFolder, to, flags);
    }
    int RenameAt(int fromFolder, const char* from, int toFolder, const char* to) override {
        // Only the first link or rename is recorded. When LinkAt already recorded the file, the
        // rename that follows does not run OtherOpens.
        if (!Watched.Seen) {
            // A named temporary file is examined here, just before it moves onto the old name.
            // Links are not followed, and the other user tries to open the file by its temporary
            // name at this moment.
            Watched.Seen = ::fstatat(fromFolder, from, &Watched.Info, AT_SYMLINK_NOFOLLOW) == 0;
            OpenedByOther = OtherOpens(Folder + from);
        }
        return Base::RenameAt(fromFolder, from, toFolder, to);
    }

    const TTestUsers* Other = nullptr;
    bool OpenedByOther = false;

private:
    // False when no users were given or they cannot be made. Otherwise the second user tries a
    // read-only open in a child, and exit status 0 means the open worked.
    bool OtherOpens(const std::string& path) const {
        return Other != nullptr && Other->Available() && Other->RunAs(Other->SecondId(), [&] {
            return ::open(path.c_str(), O_RDONLY) >= 0 ? 0 : 1;
        }) == 0;
    }

    std::string Folder;
};

template <typename Base>
TFirstName WatchSave(const std::string& path, const TTestUsers& users, bool& openedByOther) {
    // The folder keeps its trailing slash, e.g. "/tmp/x/" from "/tmp/x/private.cfg", so Folder +
    // name is a full path.
    TWatchingFileSystem<Base> watching(path.substr(0, path.rfind('/') + 1));
    watching.Other = &users;
    ScopedFileSystem scoped(watching);
    ReplaceFile(path, "secret new content");
    // Copied out before watching goes out of scope at return.
    openedByOther = watching.OpenedByOther;
    return watching.Watched;
}

TEST(SaveOwnership, NoOtherUserCanOpenTheNewContentBeforeItHasTheOldName) {
    TTestUsers users;
    for (const bool unnamed : {true, false}) {
        SCOPED_TRACE(unnamed ? "O_TMPFILE" : "without O_TMPFILE");
        TTempFolder folder;
        ASSERT_EQ(::chmod(folder.Path.c_str(), 0777), 0); // anyone may look into the folder
        const std::string path = folder.File("private.cfg");
        WriteBytes(path, "secret old content");
        // The old file is private, so the new file may be no more open than this.
        ASSERT_EQ(::chmod(path.c_str(), 0600), 0);
        bool openedByOther = false;
        // When TTestUsers is unavailable, OtherOpens is false by default, so the mode, owner and
        // content checks carry the test.
        const TFirstName first = unnamed ? WatchSave<FileSystem>(path, users, openedByOther)
                                         : WatchSave<TNoUnnamedFiles>(path, users, openedByOther);
        ASSERT_TRUE(first.Seen);
        EXPECT_EQ(first.Unnamed, unnamed);
        EXPECT_EQ(first.CreatedMode, 0600u); // never more than its owner may open
        EXPECT_EQ(first.Info.st_mode & 07777, 0600u);
        // Before it takes the old name, the new file belongs to the saving user.
        EXPECT_EQ(first.Info.st_uid, ::geteuid());
        EXPECT_FALSE(openedByOther);
        EXPECT_EQ(ReadBytes(path), "secret new content");
        EXPECT_EQ(folder.Names(), std::set<std::string>{"private.cfg"});
    }
}

// A temporary file's name of a save by process, of the file a.cfg.
bool IsTemporaryOf(const std::string& name, pid_t process) {
    // Matches names such as ".a.cfg.1234.7.tmp" for process 1234; the part between the pid and
    // ".tmp" is not checked.
    return name.starts_with(".a.cfg." + std::to_string(process) + ".") && name.ends_with(".tmp");
}

// One tank entry that carries hmin, so saves with different values write different files.
TTerminalConfig Record(int32_t hmin) {
    TTerminalConfig config;
    config.Tanks[1] = {1, hmin, 50, 90};
    return config;
}

// A child that saves the file again and again until it is killed.
template <typename Base>
pid_t StartSaving(const std::string& path) {
    // The child never leaves the loop and ends only by a signal, so it never returns into the
    // test. A failed fork gives -1 to the parent, which ASSERT_GT catches.
    const pid_t child = ::fork();
    if (child == 0) {
        Base files;
        ScopedFileSystem scoped(files);
        // k cycles through 0..99, so consecutive saves write different content.
        for (int32_t k = 0;; k = (k + 1) % 100) {
            SaveConfigFile(path, Record(k));
        }
    }
    return child;
}

TEST(SaveOwnership, ASaveKilledAtAnyMomentLeavesNoExtraFileOnceTheNextSaveRan) {
    // A fixed seed gives the same sequence of delays on every run, so a failing round can be
    // repeated.
    std::mt19937 random(20240611);
    std::uniform_int_distribution<int> delayUs(0, LongestDelayUs);
    const auto start = std::chrono::steady_clock::now();
    for (const bool unnamed : {true, false}) {
        SCOPED_TRACE(unnamed ? "O_TMPFILE" : "without O_TMPFILE");
        TTempFolder folder;
        const std::string path = folder.File("a.cfg");
        for (int round = 0; round < KillRounds; ++round) {
            SCOPED_TRACE(round);
            const pid_t child =
                unnamed ? StartSaving<FileSystem>(path) : StartSaving<TNoUnnamedFiles>(path);
            ASSERT_GT(child, 0);
            std::this_thread::sleep_for(std::chrono::microseconds(delayUs(random)));
            ::kill(child, SIGKILL);
            // Waiting reaps the child, so the folder is examined only once the child has stopped
            // for good.
            ASSERT_EQ(::waitpid(child, nullptr, 0), child);
            for (const std::string& name : folder.Names()) {
                // Between the kill and the next save, only the target and this child's own
                // temporaries may exist.
                EXPECT_TRUE(name == "a.cfg" || IsTemporaryOf(name, child)) << name;
            }
            // a.cfg is missing only if no save has finished yet, as in a first round killed early.
            if (folder.Names().contains("a.cfg")) {
                TTerminalConfig loaded;
                EXPECT_EQ(MessageOf([&] { loaded = ReadConfigFile(path); }),
                          "<no exception>"); // old or new, never cut
            }
            // The parent's save must sweep any temporary the killed child left, so afterwards only
            // a.cfg remains.
            SaveConfigFile(path, Record(round));
            EXPECT_EQ(folder.Names(), std::set<std::string>{"a.cfg"});
        }
    }
    // Catches saves that hang or slow down, across both variants together.
    EXPECT_LT(std::chrono::steady_clock::now() - start, KillLoopBound);
}

TEST(SaveOwnership, AFolderLinkPlantedByAnotherUserInASharedFolderIsRefused) {
    TTestUsers users;
    if (!users.Available()) {
        GTEST_SKIP() << "needs root to make another user";
    }
    TTempFolder folder;
    // The outer folder is not world-writable; only shared, below it, gets the sticky
    // world-writable mode 01777.
    ASSERT_EQ(::chmod(folder.Path.c_str(), 0755), 0);
    const std::string shared = folder.File("shared");
    const std::string target = folder.File("target");
    ASSERT_EQ(::mkdir(shared.c_str(), 0777), 0);
    ASSERT_EQ(::chmod(shared.c_str(), 01777), 0);
    ASSERT_EQ(::mkdir(target.c_str(), 0755), 0);
    const std::string planted = shared + "/planted";
    // The link in the shared folder belongs to the first user, while the saver is root and owns
    // the folder.
    ASSERT_EQ(users.RunAs(users.FirstId(),
                          [&] { return ::symlink(target.c_str(), planted.c_str()) == 0 ? 0 : 1; }),
              0);
    ASSERT_EQ(::symlink(target.c_str(), (shared + "/mine").c_str()), 0);

    // The refusal holds whether the link is the file's direct parent or an ancestor further up;
    // deeper does not even exist under target.
    for (const std::string& through : {planted + "/a.cfg", planted + "/deeper/a.cfg"}) {
        EXPECT_EQ(MessageOf([&] { ReplaceFile(through, "planted"); }),
                  "Cannot open file \"" + through +
                      "\". The symbolic link lies in a shared folder and belongs to another user");
    }
    // Neither attempt created anything through the link.
    EXPECT_FALSE(std::filesystem::exists(target + "/a.cfg"));

    // The saver's own link in the same folder is followed.
    ReplaceFile(shared + "/mine/a.cfg", "mine");
    // mine belongs to the saver, so following it is allowed even in the sticky folder.
    EXPECT_EQ(ReadBytes(target + "/a.cfg"), "mine");
    // So is the planted link once the folder is no longer shared, as the kernel would.
    ASSERT_EQ(::chmod(shared.c_str(), 0755), 0);
    ReplaceFile(planted + "/a.cfg", "followed");
    EXPECT_EQ(ReadBytes(target + "/a.cfg"), "followed");
}

TEST(SaveOwnership, APathOfAnyLengthTheSystemTakesIsSaved) {
    for (const bool unnamed : {true, false}) {
        SCOPED_TRACE(unnamed ? "O_TMPFILE" : "without O_TMPFILE");
        TTempFolder folder;
        std::string path = folder.Path;
        // Adds 200-character folders while more than 256 characters remain. For example, from a
        // 20-character temp path, 19 folders bring the path to 3839 characters, leaving 251.
        while (LongPath - path.size() > 256) {
            path += "/" + std::string(200, 'd');
            ASSERT_EQ(::mkdir(path.c_str(), 0700), 0) << path.size();
        }
        const std::string last = path;
        // The file name takes the rest minus the slash and ".cfg". With 3839 used, 246 'n's plus
        // ".cfg" make 250 characters, and the loop's bound keeps every such name at most 255
        // characters.
        path += "/" + std::string(LongPath - path.size() - 1 - 4, 'n') + ".cfg";
        ASSERT_EQ(path.size(), LongPath);
        TNoUnnamedFiles named;
        FileSystem plain;
        ScopedFileSystem scoped(unnamed ? plain : named);
        ReplaceFile(path, "first");
        // The second save replaces an existing file at full length, not only creates one.
        ReplaceFile(path, "second");
        EXPECT_EQ(ReadBytes(path), "second");
        size_t names = 0;
        // The deepest folder must hold exactly one entry: the file, with no temporaries.
        for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(last)) {
            ++names;
        }
        EXPECT_EQ(names, 1u);
    }
}

} // namespace
} // namespace dravik
