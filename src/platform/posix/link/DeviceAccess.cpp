/*
 * Works out why a user with given ids could not both read and write a device, from the owner,
 * group or other bits that apply to them, and words it as a message; root is never refused.
 * OwnGroups supplies the groups list, and JoiningGroupHelps chooses between naming the group to
 * join and quoting the mode and owner.
 */
#include "platform/posix/link/DeviceAccess.h"

#include "base/Text.h"

#include <algorithm>
#include <grp.h>
#include <pwd.h>
#include <unistd.h>

namespace dravik {
namespace {

constexpr mode_t ReadWriteUser = S_IRUSR | S_IWUSR;
constexpr mode_t ReadWriteGroup = S_IRGRP | S_IWGRP;
constexpr mode_t ReadWriteOther = S_IROTH | S_IWOTH;
constexpr mode_t PermissionBits = 07777;

} // namespace

std::string GroupName(gid_t group) {
    const struct group* entry = ::getgrgid(group);
    return entry != nullptr ? entry->gr_name : std::to_string(group);
}

std::string UserName(uid_t user) {
    const struct passwd* entry = ::getpwuid(user);
    return entry != nullptr ? entry->pw_name : std::to_string(user);
}

std::vector<gid_t> OwnGroups() {
    // getgroups(0) gives the count and the second call fills the vector; a -1 from either is
    // clamped to zero, leaving just the effective group.
    std::vector<gid_t> groups(static_cast<size_t>(std::max(::getgroups(0, nullptr), 0)));
    groups.resize(static_cast<size_t>(
        std::max(::getgroups(static_cast<int>(groups.size()), groups.data()), 0)));
    groups.push_back(::getegid());
    return groups;
}

bool JoiningGroupHelps(const struct stat& device, uid_t user, const std::vector<gid_t>& groups) {
    const bool member = std::find(groups.begin(), groups.end(), device.st_gid) != groups.end();
    return user != 0 && !member && user != device.st_uid &&
           (device.st_mode & ReadWriteGroup) == ReadWriteGroup;
}

std::string AccessProblem(const struct stat& device, uid_t user, const std::vector<gid_t>& groups) {
    const bool member = std::find(groups.begin(), groups.end(), device.st_gid) != groups.end();
    mode_t wanted = ReadWriteOther;
    if (user == 0) {
        return {};
    }
    // As the kernel does, one class alone counts: the owner is judged by the owner bits even when
    // the group bits would allow. Example: mode 0660, group 20, a non-member wants 0006, fails,
    // and is told to join group 20.
    if (user == device.st_uid) {
        wanted = ReadWriteUser;
    } else if (member) {
        wanted = ReadWriteGroup;
    }
    if ((device.st_mode & wanted) == wanted) {
        return {};
    }
    if (JoiningGroupHelps(device, user, groups)) {
        return Format(Cp1251("нужна группа %s").c_str(), GroupName(device.st_gid).c_str());
    }
    return Format(Cp1251("права %04o, владелец %s").c_str(),
                  static_cast<unsigned>(device.st_mode & PermissionBits),
                  UserName(device.st_uid).c_str());
}

} // namespace dravik
