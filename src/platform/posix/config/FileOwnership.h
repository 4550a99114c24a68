#pragma once

#include <sys/stat.h>

namespace dravik {

// Gives a new file what the old one it replaces had: its owner and group where the saver may
// give them (root always), its ACL and the other extended attributes the saver may copy, and
// its permission bits, narrowed when the group could not be kept. old is a descriptor of the
// old file, info what fstat said of it. Gives 0, or the errno of a failure that is not a mere
// lack of right.
int KeepOwnership(int old, const struct stat& info, int replacement);

} // namespace dravik
