#pragma once

#include "config/SafeFile.h"
#include "platform/posix/base/Descriptor.h"

#include <string>
#include <sys/stat.h>

namespace dravik {

// The file a save replaces or creates, reached name by name: its folder held open, so that the
// save works from the folder's descriptor however long the path.
struct TSaveTarget {
    TDescriptor Folder;     // the folder, opened O_PATH
    std::string FolderPath; // the folder as the walk took it, for messages ("" for ".")
    std::string Name;       // the name in it
    bool Exists = false;
    struct stat Info {}; // what stands under the name, when it exists (never a link)
};

// Walks path from the working folder or "/", one name at a time without letting the kernel
// follow a link; a link, at any depth, is read and walked only where the kernel's
// protected-symlinks rule would follow it at the end of a path. A chain that ends in nothing
// fails: creating the file a dangling link names would put it where the user never looked.
TReplaceOutcome WalkToTarget(const std::string& path, TSaveTarget& target);

} // namespace dravik
