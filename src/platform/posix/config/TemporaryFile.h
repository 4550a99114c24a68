#pragma once

#include "platform/posix/base/Descriptor.h"

#include <string>

namespace dravik {

// The file a save fills before it takes the target's name. Where the file system allows, it has
// no name at all (O_TMPFILE) until it is complete, so that a save killed at any moment leaves
// nothing behind; elsewhere it is a hidden file ".<name>.<pid>.<n>.tmp" of mode 0600.
struct TTemporaryFile {
    TDescriptor File;
    std::string Name; // its name in the folder, "" while it has none
    bool Unnamed = false;
};

// Creates the temporary file for target in the folder (a descriptor); forNew: no file is there,
// and an unnamed file may then take the usual mode of a new file at once. Gives 0 or errno.
int CreateTemporary(int folder, const std::string& target, bool forNew, TTemporaryFile& file);

// Gives the filled file the target's name: an unnamed file is linked straight in when nothing
// is there, otherwise under a temporary name that is then renamed over the target, never
// replacing a file without a rename. The file is closed on the way, as a close can still report
// a failed write. Gives 0 or errno; a temporary name left on failure stays in file.Name.
int PutInPlace(int folder, const std::string& target, bool replacing, TTemporaryFile& file);

// Gives the filled file the name target only while nothing has it, never replacing a file: a
// hard link of the complete file, so that the name never stands for less than the whole. Gives
// 0 once the file is in place and closed; EEXIST when the name is taken, the file then staying
// open for another name; else errno.
int LinkInPlace(int folder, const std::string& target, TTemporaryFile& file);

// Closes a temporary file that is given up and removes its name, if it has one.
void DiscardTemporary(int folder, TTemporaryFile& file);

// Removes the temporary files of earlier saves of target in the folder whose process no longer
// runs: a save killed between naming its file and the rename, or on a file system without
// unnamed files.
void RemoveStaleTemporaries(int folder, const std::string& target);

} // namespace dravik
