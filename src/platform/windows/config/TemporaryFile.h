#pragma once

#include "platform/windows/base/Win32Files.h"

#include <string>
#include <string_view>

namespace dravik {

// A target of a save split as the Win32 calls take it: its folder and its name, wide.
struct TTargetPath {
    std::wstring Folder; // SystemPath form, without the final "\"
    std::wstring Name;

    std::wstring Path() const { return Folder + L'\\' + Name; }
};

// Splits a path given to a save (made absolute by SystemPath first).
TTargetPath SplitTarget(const std::string& path);

// Splits a path of the SystemPath form.
TTargetPath SplitSystemPath(const std::wstring& path);

// The file a save fills before it takes the target's name: ".<name>.<pid>.<n>.tmp" beside the
// target, as on every system, so that a save killed halfway leaves a name the next one knows.
struct TTemporaryFile {
    TFileHandle File;
    std::wstring Path; // "" while there is none
};

// Creates the temporary file for the target, never taking a name that is there. Gives 0 or errno.
int CreateTemporary(const TTargetPath& target, TTemporaryFile& file);

// Writes the bytes, flushes them to the disk and closes the file, as a close can still report a
// failed write. Gives 0 or errno.
int FillTemporary(TTemporaryFile& file, std::string_view bytes);

// A free name beside the target for the old file while a replace puts the new one in place:
// ".<name>.<pid>.<n>.bak", which the removal of stale temporaries never takes, so that the old
// bytes outlive a save killed halfway.
std::wstring BackupPath(const TTargetPath& target);

// Closes a temporary file that is given up and removes it.
void DiscardTemporary(TTemporaryFile& file);

// Removes the temporary files of earlier saves of the target whose process no longer runs.
void RemoveStaleTemporaries(const TTargetPath& target);

} // namespace dravik
