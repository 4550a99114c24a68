// Which new files go to the owner of the home they are made in: root's, in another user's home,
// found by the folder's resolved path, the home as written or resolved.
#include "platform/posix/base/HomeOwner.h"

#include "platform/posix/base/FileSystem.h"
#include "support/ScopedVariable.h"
#include "support/TempFolder.h"

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace dravik {
namespace {

// Root or not as the test says, in a home the seam says is HomeOwner's; every change of owner
// is recorded rather than made.
class TRecordingOwners : public FileSystem {
public:
    TRecordingOwners(std::string home, bool root) : Home(std::move(home)), Root(root) {}

    uid_t EffectiveUser() override { return Root ? 0 : HomeOwner; }
    int StatPath(const char* path, struct stat* info) override {
        const int result = FileSystem::StatPath(path, info);
        if (result == 0 && path == Home) {
            info->st_uid = HomeOwner;
            info->st_gid = HomeGroup;
        }
        return result;
    }
    int ChangeOwner(int fd, uid_t owner, gid_t group) override {
        Given.push_back({fd, owner, group});
        return 0;
    }

    static constexpr uid_t HomeOwner = 4242;
    static constexpr gid_t HomeGroup = 4343;
    struct TGiven {
        int Fd;
        uid_t Owner;
        gid_t Group;
        bool operator==(const TGiven&) const = default;
    };
    std::vector<TGiven> Given;

private:
    std::string Home;
    bool Root;
};

TEST(HomeOwnerTest, RootsNewFileInAnotherUsersHomeGoesToThatUser) {
    const test::TTempFolder machine;
    const std::string home = machine.File("home/tech");
    std::filesystem::create_directories(home + "/work");
    std::filesystem::create_directories(machine.File("elsewhere"));
    std::filesystem::create_directory_symlink(home, machine.File("tech-link"));
    constexpr int Fd = 7;
    const TRecordingOwners::TGiven toTech{Fd, TRecordingOwners::HomeOwner,
                                          TRecordingOwners::HomeGroup};
    struct Case {
        const char* name;
        std::string homeVariable;
        std::string folder;
        bool root;
        bool given;
    };
    const Case cases[] = {
        {"a folder in the home", home, home + "/work", true, true},
        {"the home itself", home, home, true, true},
        {"the home reached through a link", machine.File("tech-link"), home + "/work", true, true},
        {"a folder reached through a link", home, machine.File("tech-link/work"), true, true},
        {"a folder outside the home", home, machine.File("elsewhere"), true, false},
        {"the user's own run", home, home + "/work", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const test::TScopedVariable scopedHome("HOME", c.homeVariable);
        TRecordingOwners files(c.homeVariable, c.root);
        const ScopedFileSystem useFiles(files);
        EXPECT_EQ(GiveToHomeOwner(Fd, c.folder), 0);
        EXPECT_EQ(files.Given,
                  c.given ? std::vector{toTech} : std::vector<TRecordingOwners::TGiven>{});
    }
}

} // namespace
} // namespace dravik
