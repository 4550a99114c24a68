#include "config/NewFile.h"

#include "base/Exception.h"
#include "base/Text.h"
#include "config/FileMessages.h"
#include "config/FilePath.h"
#include "platform/windows/base/WideText.h"
#include "platform/windows/base/WindowsError.h"
#include "platform/windows/config/TemporaryFile.h"

#include <cerrno>

namespace dravik {
namespace {

[[noreturn]] void RaiseFileError(const char* pattern, const std::string& path, int error) {
    Raise(Format(pattern, MessagePath(path).c_str(), FileReason(error).c_str()));
}

// Moves the file in under the first free name from name on; name is the last one tried. A move
// without MOVEFILE_REPLACE_EXISTING never takes a name that is there, so that two processes
// never take the same one.
int TakeFreeName(const std::wstring& folder, TTemporaryFile& file, const TNextName& next,
                 std::string& name) {
    for (std::string tried = name; !tried.empty(); tried = next()) {
        name = tried;
        const std::wstring path = folder + L'\\' + Utf8ToWide(name);
        if (CurrentWin32Files().Move(file.Path.c_str(), path.c_str(), MOVEFILE_WRITE_THROUGH)) {
            file.Path.clear();
            return 0;
        }
        if (const int error = LastErrno(); error != EEXIST) {
            return error;
        }
    }
    return EEXIST;
}

} // namespace

std::string CreateNewFile(const std::string& folder, std::string_view bytes,
                          const TNextName& next) {
    std::string name = next();
    const TTargetPath target = SplitTarget(folder + "/" + name);
    TTemporaryFile file;
    if (const int error = CreateTemporary(target, file); error != 0) {
        RaiseFileError(CannotCreateFile, folder + "/" + name, error);
    }
    if (const int error = FillTemporary(file, bytes); error != 0) {
        DiscardTemporary(file);
        RaiseFileError(CannotWriteFile, folder + "/" + name, error);
    }
    if (const int error = TakeFreeName(target.Folder, file, next, name); error != 0) {
        DiscardTemporary(file);
        RaiseFileError(CannotCreateFile, folder + "/" + name, error);
    }
    return name;
}

} // namespace dravik
