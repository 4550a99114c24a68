#include "config/FileQueries.h"

#include "platform/windows/base/WideText.h"
#include "platform/windows/base/Win32Files.h"
#include "platform/windows/config/UpperPath.h"

#include <algorithm>

namespace dravik {
namespace {

constexpr std::wstring_view LongPrefix = L"\\\\?\\";
constexpr std::wstring_view LongSharePrefix = L"\\\\?\\UNC\\";
constexpr DWORD LongestPath = 32768; // what a "\\?\" path may reach, in UTF-16 units

std::wstring AbsoluteWide(const std::string& path) {
    return SystemPath(path.empty() ? std::string(".") : path);
}

} // namespace

// "\\?\UNC\server\share" is the share "//server/share", "\\?\C:\d" the drive's "C:/d".
std::string UpperPath(std::wstring_view systemPath) {
    std::string path;
    if (systemPath.starts_with(LongSharePrefix)) {
        systemPath.remove_prefix(LongSharePrefix.size());
        path = "//";
    } else if (systemPath.starts_with(LongPrefix)) {
        systemPath.remove_prefix(LongPrefix.size());
    }
    path += WideToUtf8(systemPath);
    std::replace(path.begin(), path.end(), '\\', '/');
    return path;
}

std::string_view PathSeparators() {
    return "/\\";
}

// A drive and a slash ("C:/") before a path of a drive, two slashes before a share, one alone
// before a path of the working drive; either slash alike. "C:name" (from that drive's own
// working folder) counts as relative.
size_t PathRootLength(const std::string& path) {
    const auto separator = [&](size_t at) {
        return at < path.size() && PathSeparators().find(path[at]) != std::string_view::npos;
    };
    if (path.size() >= 2 && path[1] == ':' && separator(2)) {
        return 3;
    }
    if (separator(0)) {
        return separator(1) ? 2 : 1;
    }
    return 0;
}

std::string SystemStyle(const std::string& path) {
    std::string shown = path;
    std::replace(shown.begin(), shown.end(), '/', '\\');
    return shown;
}

std::string WorkingFolder() {
    std::wstring folder(LongestPath, L'\0');
    const DWORD length = ::GetCurrentDirectoryW(LongestPath, folder.data());
    folder.resize(length < LongestPath ? length : 0);
    return UpperPath(folder);
}

std::string ProgramPath() {
    std::wstring program(LongestPath, L'\0');
    const DWORD length = ::GetModuleFileNameW(nullptr, program.data(), LongestPath);
    program.resize(length < LongestPath ? length : 0);
    return UpperPath(program);
}

// A folder may be written when a file can be made in it; a file when it opens for writing. The
// ACL and the read-only attribute decide both, which no attribute check alone shows.
bool MayWrite(const std::string& path) {
    Win32Files& files = CurrentWin32Files();
    const std::wstring wide = AbsoluteWide(path);
    const DWORD attributes = files.Attributes(wide.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        return false;
    }
    const bool folder = (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    const std::wstring probe = folder
                                   ? SystemChild(wide, L".dravik_conf-write-check." +
                                                           std::to_wstring(::GetCurrentProcessId()))
                                   : wide;
    const TFileHandle file(files.Create(
        probe.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
        folder ? CREATE_NEW : OPEN_EXISTING,
        folder ? FILE_ATTRIBUTE_HIDDEN | FILE_FLAG_DELETE_ON_CLOSE : FILE_ATTRIBUTE_NORMAL));
    return file.IsOpen();
}

bool PathExists(const std::string& path) {
    if (CurrentWin32Files().Attributes(AbsoluteWide(path).c_str()) != INVALID_FILE_ATTRIBUTES) {
        return true;
    }
    const DWORD error = ::GetLastError();
    return error != ERROR_FILE_NOT_FOUND && error != ERROR_PATH_NOT_FOUND;
}

bool NameTaken(const std::string& path) {
    return PathExists(path); // a link is a name with attributes of its own
}

// Listed by the system itself in UTF-16: the runtime's listing takes a narrow path in the ANSI
// code page, which misses a folder under a Cyrillic user name.
std::vector<std::string> FolderEntries(const std::string& folder) {
    Win32Files& files = CurrentWin32Files();
    std::vector<std::string> names;
    WIN32_FIND_DATAW found{};
    const HANDLE search = files.FindFirst(SystemChild(AbsoluteWide(folder), L"*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) {
        return names;
    }
    do {
        const std::wstring_view name = found.cFileName;
        if (name != L"." && name != L"..") {
            names.push_back(WideToUtf8(name));
        }
    } while (files.FindNext(search, &found));
    files.FindClose(search);
    return names;
}

void RemoveFile(const std::string& path) {
    CurrentWin32Files().Delete(AbsoluteWide(path).c_str());
}

} // namespace dravik
