/*
 * Checks where the program puts its settings file and log folder, and how it makes folders for
 * them, under a fake home and program folder made fresh for each test. The fixture points HOME at
 * the temporary home and installs TReadOnlyPaths, so write permission comes from the test's list
 * rather than from the user running it. Each case sets or clears the XDG variables with
 * TScopedVariable, which restores them when the case ends. A second seam, TRootInAnotherHome, acts
 * as root and reports another owner for the home, recording changes of owner instead of making
 * them.
 */
#include "config/UserFolders.h"

#include "config/Settings.h"
#include "platform/posix/base/FileSystem.h"
#include "support/Files.h"
#include "support/ScopedVariable.h"
#include "support/TempFolder.h"

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <pwd.h>
#include <set>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

namespace dravik {
namespace {

using test::TScopedVariable;
using test::TTempFolder;

// The tests run as any user, root included, for whom every folder is writable: the folders a user
// may not write are named to the seam instead.
class TReadOnlyPaths : public FileSystem {
public:
    // Drops one trailing slash, except from "/", so "/p/" and "/p" match the same entry. Only
    // write checks on listed paths fail, with EACCES; every other check goes to the real system.
    int Access(const char* path, int mode) override {
        std::string name(path);
        if (name.size() > 1 && name.ends_with('/')) {
            name.pop_back();
        }
        if ((mode & W_OK) != 0 && ReadOnly.contains(name)) {
            errno = EACCES;
            return -1;
        }
        return FileSystem::Access(path, mode);
    }

    std::set<std::string> ReadOnly;
};

class UserFoldersTest : public ::testing::Test {
protected:
    TTempFolder Home;
    TTempFolder Program;
    TReadOnlyPaths Files;
    // Declared after Files, so it is built after Files and removed before it, and never points at
    // a destroyed seam.
    ScopedFileSystem UseFiles{Files};
    TScopedVariable HomeVariable{"HOME", Home.Path};
    // A path only: no test creates the file unless it says so.
    std::string Beside = Program.File("dravik_conf.ini");
};

TEST_F(UserFoldersTest, KeepsTheSettingsBesideTheProgramWhereTheUserMayWriteThem) {
    TScopedVariable config("XDG_CONFIG_HOME", std::nullopt);
    // The folder is writable, so the program's folder is chosen whether or not the file exists
    // yet.
    EXPECT_EQ(ChooseSettingsFile(Beside), Beside);
    test::WriteBytes(Beside, "[conn]\r\nport=4\r\n");
    EXPECT_EQ(ChooseSettingsFile(Beside), Beside);
    // An existing file the user may write stays in use even in a folder they may not write.
    Files.ReadOnly.insert(Program.Path);
    EXPECT_EQ(ChooseSettingsFile(Beside), Beside);
}

TEST_F(UserFoldersTest, ElseKeepsThemInTheUsersConfigFolder) {
    Files.ReadOnly.insert(Program.Path);
    const std::string underHome = Home.Path + "/.config/dravik_conf/dravik_conf.ini";
    // The program folder is read-only and holds no file, so the user's folder is chosen. An unset,
    // empty or relative XDG_CONFIG_HOME falls back to HOME/.config.
    const std::pair<std::optional<std::string>, std::string> cases[] = {
        {std::nullopt, underHome},
        {"", underHome},
        {"relative/config", underHome}, // the base directory rules ignore a relative value
        {"/elsewhere/config", "/elsewhere/config/dravik_conf/dravik_conf.ini"},
    };
    for (const auto& [variable, expected] : cases) {
        SCOPED_TRACE(variable.value_or("(unset)"));
        TScopedVariable config("XDG_CONFIG_HOME", variable);
        EXPECT_EQ(ChooseSettingsFile(Beside), expected);
    }
    // So is a file beside the program that the user may read but not write: a system-wide copy.
    test::WriteBytes(Beside, "[conn]\r\nport=4\r\n");
    Files.ReadOnly = {Beside};
    TScopedVariable config("XDG_CONFIG_HOME", std::nullopt);
    // A copy beside the program that is readable but not writable is not chosen.
    EXPECT_EQ(ChooseSettingsFile(Beside), underHome);
}

TEST_F(UserFoldersTest, CreatesTheUsersFolderSoThatTheFirstSaveSucceeds) {
    Files.ReadOnly.insert(Program.Path);
    TScopedVariable config("XDG_CONFIG_HOME", Home.File("config"));
    // Choosing already creates the folder, since no Beside file exists and the program folder is
    // read-only.
    const std::string settings = ChooseSettingsFile(Beside);
    ASSERT_EQ(settings, Home.File("config/dravik_conf/dravik_conf.ini"));
    // Before any save the new file is missing, which reads as the default 1.
    EXPECT_EQ(LoadPortSetting(settings), 1);
    SavePortSetting(settings, 9);
    EXPECT_EQ(LoadPortSetting(settings), 9);
    // The folder made for the user is owner-only, mode 0700.
    EXPECT_EQ(std::filesystem::status(Home.File("config/dravik_conf")).permissions(),
              std::filesystem::perms::owner_all);
    EXPECT_FALSE(std::filesystem::exists(Beside));
}

TEST_F(UserFoldersTest, LogsInTheCurrentDirectoryOnlyWhenStartedFromATerminalThatMayWriteIt) {
    const std::string cwd = std::filesystem::current_path();
    struct Case {
        const char* Name;
        std::optional<std::string> StateHome;
        bool FromMenu;
        bool CurrentWritable;
        std::string Expected;
    };
    // An empty result means the current directory. It is used only when started from a terminal
    // with a writable current directory, and a relative XDG_STATE_HOME falls back to
    // HOME/.local/state.
    const Case cases[] = {
        {"terminal", std::nullopt, false, true, ""},
        {"menu", std::nullopt, true, true, Home.Path + "/.local/state/dravik_conf"},
        {"menu, state home set", Home.File("state"), true, true, Home.File("state/dravik_conf")},
        {"read-only current directory", Home.File("s2"), false, false, Home.File("s2/dravik_conf")},
        {"relative state home", "state", true, true, Home.Path + "/.local/state/dravik_conf"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        TScopedVariable state("XDG_STATE_HOME", c.StateHome);
        Files.ReadOnly.clear();
        if (!c.CurrentWritable) {
            // Both spellings are listed, so the check fails whichever form of the current
            // directory the code asks about.
            Files.ReadOnly = {".", cwd};
        }
        const std::string folder = ChooseLogFolder(c.FromMenu);
        EXPECT_EQ(folder, c.Expected);
        // The empty answer names no folder whose mode could be checked.
        if (!folder.empty()) {
            EXPECT_EQ(std::filesystem::status(folder).permissions(),
                      std::filesystem::perms::owner_all);
        }
    }
}

TEST_F(UserFoldersTest, MakesEveryMissingFolderAndReportsAFileInTheWay) {
    EXPECT_TRUE(MakeFolders(Home.File("a/b/c"), UserFolderMode));
    EXPECT_TRUE(std::filesystem::is_directory(Home.File("a/b/c")));
    // An existing path still counts as success.
    EXPECT_TRUE(MakeFolders(Home.File("a/b/c"), UserFolderMode)); // already there
    test::WriteBytes(Home.File("file"), "");
    errno = 0;
    // A file in the way fails the call, and errno keeps the ENOTDIR the system gave.
    EXPECT_FALSE(MakeFolders(Home.File("file/d"), UserFolderMode));
    EXPECT_EQ(errno, ENOTDIR);
}

TEST_F(UserFoldersTest, ARelativeOrEmptyHomeGivesWayToThePasswordDatabasesHome) {
    const passwd* user = ::getpwuid(::getuid());
    ASSERT_NE(user, nullptr);
    const std::string own = user->pw_dir;
    TScopedVariable config("XDG_CONFIG_HOME", std::nullopt);
    TScopedVariable state("XDG_STATE_HOME", std::nullopt);
    // Unset, empty and relative values of HOME all fall back to the password entry of the real
    // user.
    for (const std::optional<std::string>& home :
         {std::optional<std::string>(), std::optional<std::string>(""),
          std::optional<std::string>("relative/home"), std::optional<std::string>("./home")}) {
        SCOPED_TRACE(home.value_or("(unset)"));
        TScopedVariable variable("HOME", home);
        EXPECT_EQ(UserConfigFolder(), own + "/.config/dravik_conf");
        EXPECT_EQ(UserStateFolder(), own + "/.local/state/dravik_conf");
    }
}

// Root, or not, as the test says, in a home that the seam says belongs to HomeOwner; every
// change of owner is recorded rather than made.
class TRootInAnotherHome : public FileSystem {
public:
    TRootInAnotherHome(std::string home, bool root, uid_t homeOwner)
        : Home(std::move(home)), Root(root), HomeOwner(homeOwner) {}

    // Not root means acting as the home's owner, so no change of owner is due.
    uid_t EffectiveUser() override { return Root ? 0 : HomeOwner; }
    // Only the exact home string is rewritten; every other path keeps its real owner.
    int StatPath(const char* path, struct stat* info) override {
        const int result = FileSystem::StatPath(path, info);
        if (result == 0 && path == Home) {
            info->st_uid = HomeOwner;
            info->st_gid = HomeGroup;
        }
        return result;
    }
    // Records "path user:group" instead of changing anything; with Fails set, it returns -1 with
    // errno EPERM.
    int ChangeLinkOwner(const char* path, uid_t user, gid_t group) override {
        Given.push_back(std::string(path) + " " + std::to_string(user) + ":" +
                        std::to_string(group));
        return Fails ? (errno = EPERM, -1) : 0;
    }

    static constexpr gid_t HomeGroup = 4343;
    std::vector<std::string> Given;
    bool Fails = false;

private:
    std::string Home;
    bool Root;
    uid_t HomeOwner;
};

TEST_F(UserFoldersTest, FoldersRootMakesInAnotherUsersHomeAreGivenToThatUser) {
    constexpr uid_t Other = 4242;
    const std::string group = ":4343";
    struct Case {
        const char* Name;
        bool Root;
        uid_t HomeOwner;
        std::vector<std::string> Given;
    };
    const std::string state = Home.Path + "/.local/state";
    // When root makes folders in another user's home, each one it creates goes to the home's owner
    // and group, e.g. ".local/state 4242:4343". .local existed before and is left alone. With a
    // root-owned home, or when not running as root, nothing is given away.
    const Case cases[] = {
        {"root in another user's home",
         true,
         Other,
         {state + " 4242" + group, state + "/dravik_conf 4242" + group}},
        {"root in its own home", true, 0, {}},
        {"the user in their own home", false, Other, {}},
    };
    TScopedVariable stateHome("XDG_STATE_HOME", std::nullopt);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        std::filesystem::remove_all(Home.File(".local"));
        std::filesystem::create_directory(Home.File(".local")); // there already: left as it is
        TRootInAnotherHome files(Home.Path, c.Root, c.HomeOwner);
        ScopedFileSystem useFiles(files);
        EXPECT_EQ(ChooseLogFolder(true), state + "/dravik_conf");
        EXPECT_EQ(files.Given, c.Given);
    }
    TRootInAnotherHome files(Home.Path, true, Other);
    ScopedFileSystem useFiles(files);
    EXPECT_TRUE(MakeFolders(Program.File("outside/home"), UserFolderMode));
    EXPECT_TRUE(files.Given.empty()) << "a folder outside the home stays root's";
    files.Fails = true;
    errno = 0;
    // A folder under the home whose owner cannot be changed makes the whole call fail.
    EXPECT_FALSE(MakeFolders(Home.File("history/kept"), UserFolderMode));
    EXPECT_EQ(errno, EPERM) << "a folder that cannot be given away is a failure";
}

} // namespace
} // namespace dravik
