#pragma once

#include <string>
#include <sys/stat.h>

namespace dravik {

// The user's home: $HOME when it is absolute, else the home the password database gives the
// user. A relative value would put the user's files wherever the program happens to start.
std::string HomeFolder();

// Whether path (absolute) lies in the home of another user while root runs the program with
// that home (sudo -E, su without -): then home is what stat says of that home, its owner and
// group the ones for what root makes there.
bool ForeignHomeOwner(const std::string& path, struct stat& home);

// Gives the file fd, just created in folder ("" for the current directory), to the owner and
// group of the home it lies in when root made it in another user's home; anything else is left
// as it is. Root's file would shut the user out: the user's next run could not write it. Gives
// 0, or the errno of a change of owner that failed.
int GiveToHomeOwner(int fd, const std::string& folder);

} // namespace dravik
