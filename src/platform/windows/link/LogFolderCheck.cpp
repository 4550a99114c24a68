#include "link/LogFolderCheck.h"

#include "platform/windows/base/WideText.h"
#include "platform/windows/base/Win32Files.h"
#include "platform/windows/base/WindowsError.h"

#include <cerrno>

namespace dravik {

// A byte to a fresh hidden file, which goes when it is closed: the folder's ACL and a full disk
// show only in a write.
int LinkLogFolderFault(const std::string& folder) {
    Win32Files& files = CurrentWin32Files();
    const std::wstring path = SystemPath(folder);
    const DWORD attributes = files.Attributes(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        return LastErrno();
    }
    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
        return ENOTDIR;
    }
    const std::wstring probe =
        SystemChild(path, L".dravik_conf-log-check." + std::to_wstring(::GetCurrentProcessId()));
    TFileHandle file(files.Create(probe.c_str(), GENERIC_WRITE, 0, CREATE_NEW,
                                  FILE_ATTRIBUTE_HIDDEN | FILE_FLAG_DELETE_ON_CLOSE));
    if (!file.IsOpen()) {
        return LastErrno();
    }
    const int fault = WriteAll(files, file.Get(), "\n", 1);
    const int closed = file.Close();
    return fault != 0 ? fault : closed;
}

} // namespace dravik
