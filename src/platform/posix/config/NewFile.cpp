#include "config/NewFile.h"

#include "base/Exception.h"
#include "base/Text.h"
#include "config/FileMessages.h"
#include "config/FilePath.h"
#include "platform/posix/base/CreationMask.h"
#include "platform/posix/base/FileSystem.h"
#include "platform/posix/base/HomeOwner.h"
#include "platform/posix/config/TemporaryFile.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>

namespace dravik {
namespace {

constexpr mode_t NewFileMode = 0666; // narrowed by the umask, as for any new file

[[noreturn]] void RaiseFileError(const char* pattern, const std::string& path, int error) {
    Raise(Format(pattern, MessagePath(path).c_str(), FileReason(error).c_str()));
}

// The bytes, the mode and the owner of a new file, on disk before anyone may see the file by a
// name (an unnamed file was created with its mode).
int Fill(const TTemporaryFile& file, const std::string& folder, std::string_view bytes) {
    FileSystem& files = CurrentFileSystem();
    if (const int error = WriteAll(files, file.File.Get(), bytes); error != 0) {
        return error;
    }
    if (const int error = GiveToHomeOwner(file.File.Get(), folder); error != 0) {
        return error;
    }
    if (!file.Unnamed && files.ChangeMode(file.File.Get(), NewFileMode & ~CreationMask()) != 0) {
        return errno;
    }
    return files.Sync(file.File.Get()) == 0 ? 0 : errno;
}

// Links the file in under the first free name from name on; name is the last one tried.
int TakeFreeName(int folder, TTemporaryFile& file, const TNextName& next, std::string& name) {
    for (std::string tried = name; !tried.empty(); tried = next()) {
        name = tried;
        if (const int error = LinkInPlace(folder, name, file); error != EEXIST) {
            return error;
        }
    }
    return EEXIST;
}

} // namespace

std::string CreateNewFile(const std::string& folder, std::string_view bytes,
                          const TNextName& next) {
    FileSystem& files = CurrentFileSystem();
    std::string name = next();
    const TDescriptor listed(Uninterrupted([&] {
        return files.OpenAt(AT_FDCWD, folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0);
    }));
    if (!listed.IsOpen()) {
        RaiseFileError(CannotCreateFile, folder + "/" + name, errno);
    }
    TTemporaryFile file;
    if (const int error = CreateTemporary(listed.Get(), name, true, file); error != 0) {
        RaiseFileError(CannotCreateFile, folder + "/" + name, error);
    }
    if (const int error = Fill(file, folder, bytes); error != 0) {
        DiscardTemporary(listed.Get(), file);
        RaiseFileError(CannotWriteFile, folder + "/" + name, error);
    }
    if (const int error = TakeFreeName(listed.Get(), file, next, name); error != 0) {
        DiscardTemporary(listed.Get(), file);
        RaiseFileError(CannotCreateFile, folder + "/" + name, error);
    }
    files.Sync(listed.Get()); // the new name reaches the disk only with its folder
    return name;
}

} // namespace dravik
