#pragma once

#include <cstdlib>
#include <functional>
#include <grp.h>
#include <pwd.h>
#include <stdexcept>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace dravik::test {

// Two ordinary users in a group of their own, made with useradd and groupadd under names unique
// to this process and removed afterwards. Only root may make them: Available() says whether
// they exist.
class TTestUsers {
public:
    TTestUsers() {
        if (::geteuid() != 0) {
            return;
        }
        const std::string stem = "dvk" + std::to_string(::getpid());
        Group = stem + "g";
        First = stem + "a";
        Second = stem + "b";
        Made = Run("groupadd " + Group) && Run("useradd -M -N -g " + Group + " " + First) &&
               Run("useradd -M -N -g " + Group + " " + Second);
    }
    ~TTestUsers() {
        if (!Group.empty()) {
            Run("userdel " + First + " 2>/dev/null");
            Run("userdel " + Second + " 2>/dev/null");
            Run("groupdel " + Group + " 2>/dev/null");
        }
    }
    TTestUsers(const TTestUsers&) = delete;
    TTestUsers& operator=(const TTestUsers&) = delete;

    bool Available() const { return Made; }
    uid_t FirstId() const { return UserId(First); }
    uid_t SecondId() const { return UserId(Second); }
    gid_t GroupId() const {
        const struct group* entry = ::getgrnam(Group.c_str());
        return entry != nullptr ? entry->gr_gid : static_cast<gid_t>(-1);
    }

    // Runs work in a child process as the user (in the shared group); its exit status, or -1.
    int RunAs(uid_t user, const std::function<int()>& work) const {
        const pid_t child = ::fork();
        if (child == 0) {
            const gid_t group = GroupId();
            if (::setgroups(1, &group) != 0 || ::setgid(group) != 0 || ::setuid(user) != 0) {
                ::_exit(126);
            }
            ::_exit(work());
        }
        int status = 0;
        if (child < 0 || ::waitpid(child, &status, 0) != child || !WIFEXITED(status)) {
            return -1;
        }
        return WEXITSTATUS(status);
    }

private:
    static bool Run(const std::string& command) { return std::system(command.c_str()) == 0; }
    static uid_t UserId(const std::string& name) {
        const struct passwd* entry = ::getpwnam(name.c_str());
        return entry != nullptr ? entry->pw_uid : static_cast<uid_t>(-1);
    }

    std::string Group, First, Second;
    bool Made = false;
};

} // namespace dravik::test
