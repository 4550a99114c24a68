#include "config/SafeFile.h"

#include "config/FileMessages.h"
#include "config/FilePath.h"
#include "platform/posix/base/CreationMask.h"
#include "platform/posix/base/FileSystem.h"
#include "platform/posix/base/HomeOwner.h"
#include "platform/posix/config/FileOwnership.h"
#include "platform/posix/config/TargetWalk.h"
#include "platform/posix/config/TemporaryFile.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace dravik {
namespace {

constexpr mode_t NewFileMode = 0666; // narrowed by the umask, as for any new file
constexpr const char* Here = ".";

TReplaceOutcome Failure(TReplaceStep step, int error) {
    return TReplaceOutcome{step, error, {}};
}

// Why a file may not be replaced, or 0: only a regular file is, never what it stands for.
int Refusal(const struct stat& info) {
    if (S_ISDIR(info.st_mode)) {
        return EISDIR;
    }
    return S_ISREG(info.st_mode) ? 0 : NotRegularFile;
}

// An existing file that may not be written is refused, as opening it for writing would be; the
// opened file is looked at again, as the name may have been given to something else meanwhile.
// The descriptor stays open: the new file takes its owner and attributes from it.
int OpenExisting(const TSaveTarget& target, TDescriptor& old, struct stat& info) {
    FileSystem& files = CurrentFileSystem();
    old.Reset(Uninterrupted([&] {
        return files.OpenAt(target.Folder.Get(), target.Name.c_str(),
                            O_WRONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY, 0);
    }));
    if (!old.IsOpen()) {
        return errno;
    }
    return files.Stat(old.Get(), &info) != 0 ? errno : Refusal(info);
}

bool IsPermissionError(int error) {
    return error == EACCES || error == EPERM;
}

// Why the temporary file could not be made: a file that may be written in a folder that may
// not is said as such.
TReplaceOutcome CreationFailure(const TSaveTarget& target, int error) {
    if (target.Exists && IsPermissionError(error)) {
        return TReplaceOutcome{TReplaceStep::FolderLocked, error,
                               FullPath(target.FolderPath.empty() ? Here : target.FolderPath)};
    }
    return Failure(target.Exists ? TReplaceStep::Write : TReplaceStep::CreateNew, error);
}

// The mode, owner and attributes the file has once in place: the old file's, or those of a new
// file (an unnamed one was created with them), whose owner is the home's when root makes it in
// another user's home.
int GiveFinalMode(const TTemporaryFile& file, const TDescriptor& old, const struct stat& info,
                  const std::string& folder) {
    if (old.IsOpen()) {
        return KeepOwnership(old.Get(), info, file.File.Get());
    }
    if (const int error = GiveToHomeOwner(file.File.Get(), folder); error != 0) {
        return error;
    }
    if (file.Unnamed) {
        return 0;
    }
    const mode_t mode = NewFileMode & ~CreationMask();
    return CurrentFileSystem().ChangeMode(file.File.Get(), mode) == 0 ? 0 : errno;
}

// Fills the temporary file and gives it all it keeps before anyone may see it by the name.
int Fill(const TTemporaryFile& file, const TDescriptor& old, const struct stat& info,
         const std::string& folder, std::string_view bytes) {
    if (const int error = WriteAll(CurrentFileSystem(), file.File.Get(), bytes); error != 0) {
        return error;
    }
    if (const int error = GiveFinalMode(file, old, info, folder); error != 0) {
        return error;
    }
    return CurrentFileSystem().Sync(file.File.Get()) == 0 ? 0 : errno;
}

// The rename itself reaches the disk only with its folder.
void SyncFolder(const TSaveTarget& target) {
    FileSystem& files = CurrentFileSystem();
    const TDescriptor folder(
        files.OpenAt(target.Folder.Get(), Here, O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0));
    if (folder.IsOpen()) {
        files.Sync(folder.Get());
    }
}

} // namespace

TReplaceOutcome TryReplaceFile(const std::string& path, std::string_view bytes) {
    TSaveTarget target;
    if (TReplaceOutcome walked = WalkToTarget(path, target); walked.Failed != TReplaceStep::Done) {
        return walked;
    }
    TDescriptor old;
    struct stat info = target.Info;
    if (const int refusal = target.Exists ? Refusal(info) : 0; refusal != 0) {
        return Failure(TReplaceStep::OpenExisting, refusal);
    }
    if (const int refusal = target.Exists ? OpenExisting(target, old, info) : 0; refusal != 0) {
        return Failure(TReplaceStep::OpenExisting, refusal);
    }
    const int folder = target.Folder.Get();
    RemoveStaleTemporaries(folder, target.Name);
    TTemporaryFile file;
    if (const int error = CreateTemporary(folder, target.Name, !target.Exists, file); error != 0) {
        return CreationFailure(target, error);
    }
    int error = Fill(file, old, info, target.FolderPath, bytes);
    if (error == 0) {
        error = PutInPlace(folder, target.Name, target.Exists, file);
    }
    if (error != 0) {
        DiscardTemporary(folder, file);
        return Failure(TReplaceStep::Write, error);
    }
    SyncFolder(target);
    return {};
}

} // namespace dravik
