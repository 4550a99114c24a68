#include "config/SafeFile.h"

#include "config/FileMessages.h"
#include "config/FilePath.h"
#include "platform/windows/base/WideText.h"
#include "platform/windows/base/WindowsError.h"
#include "platform/windows/config/TemporaryFile.h"

#include <cerrno>

namespace dravik {
namespace {

constexpr const char* Here = ".";

TReplaceOutcome Failure(TReplaceStep step, int error) {
    return TReplaceOutcome{step, error, {}};
}

// The file a link under the name leads to, in SystemPath form; "" when the system won't say.
std::wstring LinkedFile(HANDLE file) {
    Win32Files& files = CurrentWin32Files();
    const DWORD size = files.FinalPath(file, nullptr, 0);
    std::wstring path(size, L'\0');
    const DWORD written = size == 0 ? 0 : files.FinalPath(file, path.data(), size);
    path.resize(written < size ? written : 0);
    return path;
}

// What stands under the target's name: 0 when a file that may be written or nothing, else why
// the save is refused; exists tells which. A symbolic link stays a link: target becomes the file
// it leads to, which is replaced. A link that leads nowhere is refused (the file it names would
// be made where the user never looked).
int LookAtTarget(TTargetPath& target, bool& exists) {
    Win32Files& files = CurrentWin32Files();
    const std::wstring path = target.Path();
    const DWORD attributes = files.Attributes(path.c_str());
    exists = attributes != INVALID_FILE_ATTRIBUTES;
    if (!exists) {
        const DWORD error = ::GetLastError();
        return error == ERROR_FILE_NOT_FOUND ? 0 : ErrnoOf(error);
    }
    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        return EISDIR;
    }
    // Opened for writing as the save's check that it may: a read-only file or one another
    // program holds without sharing is refused here, before anything is made.
    const TFileHandle old(files.Create(path.c_str(), GENERIC_WRITE,
                                       FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                       OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL));
    if (!old.IsOpen()) {
        return LastErrno();
    }
    if (files.Kind(old.Get()) != FILE_TYPE_DISK) {
        return NotRegularFile;
    }
    if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
        const std::wstring linked = LinkedFile(old.Get());
        if (linked.empty()) {
            return LastErrno();
        }
        target = SplitSystemPath(linked);
    }
    return 0;
}

// Why the temporary file could not be made: a file that may be written in a folder that may
// not is said as such.
TReplaceOutcome CreationFailure(const std::string& path, bool exists, int error) {
    if (exists && error == EACCES) {
        const std::string folder = FolderOf(path);
        return TReplaceOutcome{TReplaceStep::FolderLocked, error,
                               FullPath(folder.empty() ? Here : folder)};
    }
    return Failure(exists ? TReplaceStep::Write : TReplaceStep::CreateNew, error);
}

// ReplaceFileW cannot put the new file in place but MoveFileExW still may: the new one is still
// under its own name (UNABLE_TO_MOVE_REPLACEMENT, _2), or the file system has no such call (a
// share of another system: NOT_SUPPORTED, INVALID_FUNCTION). UNABLE_TO_REMOVE_REPLACED means the
// old file is held: a move fails too.
bool MayMoveInstead(DWORD error) {
    return error == ERROR_UNABLE_TO_MOVE_REPLACEMENT ||
           error == ERROR_UNABLE_TO_MOVE_REPLACEMENT_2 || error == ERROR_NOT_SUPPORTED ||
           error == ERROR_INVALID_FUNCTION;
}

// After a replace: the old file, set aside under backup by a replace that got that far
// (UNABLE_TO_MOVE_REPLACEMENT_2), takes its name back when the new one failed to, and is removed
// when the new one has it. A name another program took meanwhile is never overwritten; then, or
// when the move fails, the old bytes stay under backup.
void SettleBackup(const std::wstring& path, const std::wstring& backup, bool replaced) {
    Win32Files& files = CurrentWin32Files();
    if (files.Attributes(backup.c_str()) == INVALID_FILE_ATTRIBUTES) {
        return;
    }
    if (replaced) {
        files.Delete(backup.c_str());
    } else {
        files.Move(backup.c_str(), path.c_str(), MOVEFILE_WRITE_THROUGH);
    }
}

// In place of the old file by ReplaceFileW, which keeps the old one's security descriptor,
// attributes and streams, or by MoveFileExW where ReplaceFileW cannot. The old file goes to a
// backup name first: a ReplaceFileW that fails halfway would otherwise leave the old file
// nowhere. ReplaceFileW does not write its renames through (it has no such flag): the bytes are
// on the disk already and the file system's log keeps a rename whole, so a power loss leaves the
// old file or the new one, as on every system.
int ReplaceInPlace(const std::wstring& path, const TTemporaryFile& file) {
    Win32Files& files = CurrentWin32Files();
    const std::wstring backup = BackupPath(SplitSystemPath(path));
    int error = 0;
    if (!files.Replace(path.c_str(), file.Path.c_str(), backup.c_str())) {
        const DWORD replaceError = ::GetLastError();
        error = ErrnoOf(replaceError);
        if (MayMoveInstead(replaceError)) {
            error = files.Move(file.Path.c_str(), path.c_str(),
                               MOVEFILE_WRITE_THROUGH | MOVEFILE_REPLACE_EXISTING)
                        ? 0
                        : LastErrno();
        }
    }
    SettleBackup(path, backup, error == 0);
    return error;
}

// The filled file takes the target's name; a new file is moved in, written through, without ever
// replacing one made meanwhile.
int PutInPlace(const TTargetPath& target, bool exists, const TTemporaryFile& file) {
    const std::wstring path = target.Path();
    if (exists) {
        return ReplaceInPlace(path, file);
    }
    return CurrentWin32Files().Move(file.Path.c_str(), path.c_str(), MOVEFILE_WRITE_THROUGH)
               ? 0
               : LastErrno();
}

} // namespace

TReplaceOutcome TryReplaceFile(const std::string& path, std::string_view bytes) {
    TTargetPath target = SplitTarget(path);
    bool exists = false;
    if (const int refusal = LookAtTarget(target, exists); refusal != 0) {
        return Failure(exists ? TReplaceStep::OpenExisting : TReplaceStep::CreateNew, refusal);
    }
    RemoveStaleTemporaries(target);
    TTemporaryFile file;
    if (const int error = CreateTemporary(target, file); error != 0) {
        return CreationFailure(path, exists, error);
    }
    int error = FillTemporary(file, bytes);
    if (error == 0) {
        error = PutInPlace(target, exists, file);
    }
    if (error != 0) {
        DiscardTemporary(file);
        return Failure(TReplaceStep::Write, error);
    }
    return {};
}

} // namespace dravik
