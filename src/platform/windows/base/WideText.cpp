#include "platform/windows/base/WideText.h"

#include <windows.h>

namespace dravik {

std::wstring Utf8ToWide(std::string_view text) {
    if (text.empty())
        return {};
    const int size = static_cast<int>(text.size());
    const int length = MultiByteToWideChar(CP_UTF8, 0, text.data(), size, nullptr, 0);
    std::wstring wide(static_cast<size_t>(length), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), size, wide.data(), length);
    return wide;
}

std::string WideToUtf8(std::wstring_view text) {
    if (text.empty())
        return {};
    const int size = static_cast<int>(text.size());
    const int length =
        WideCharToMultiByte(CP_UTF8, 0, text.data(), size, nullptr, 0, nullptr, nullptr);
    std::string narrow(static_cast<size_t>(length), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), size, narrow.data(), length, nullptr, nullptr);
    return narrow;
}

namespace {

constexpr size_t RootLength = 3;  // "C:\"
constexpr size_t DriveLength = 2; // "C:"

// The absolute form GetFullPathNameW gives, or the path as it is when it gives none (the call
// that takes the path then says what is wrong with it).
std::wstring FullPathName(const std::wstring& path) {
    const DWORD length = GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
    if (length == 0)
        return path;
    std::wstring full(length, L'\0');
    const DWORD written = GetFullPathNameW(path.c_str(), length, full.data(), nullptr);
    full.resize(written);
    return full;
}

} // namespace

// GetFullPathNameW takes a last name of a DOS device with any extension ("COM1.cfg", "nul.txt")
// for the device itself ("\\.\COM1"): only the folder goes through it, the name is put back. The
// folder of "D:name.cfg" is "D:", that drive's own working folder.
std::wstring SystemPath(const std::string& path) {
    std::wstring wide = Utf8ToWide(path);
    if (wide.starts_with(L"\\\\?\\") || wide.starts_with(L"\\\\.\\"))
        return wide; // already the system's own form, taken as it is
    const size_t slash = wide.find_last_of(L"\\/");
    const bool onDrive = wide.size() >= DriveLength && wide[1] == L':';
    const size_t folderLength =
        slash != std::wstring::npos ? slash + 1 : (onDrive ? DriveLength : 0);
    const std::wstring name = wide.substr(folderLength);
    std::wstring full;
    if (name.empty() || name == L"." || name == L"..") {
        full = FullPathName(wide);
    } else {
        full = FullPathName(folderLength == 0 ? L"." : wide.substr(0, folderLength));
        if (!full.empty() && full.back() != L'\\')
            full += L'\\';
        full += name;
    }
    // A folder is named without a final "\" but at a drive's root, as SystemChild joins to it.
    if (full.size() > RootLength && full.back() == L'\\')
        full.pop_back();
    if (full.rfind(L"\\\\", 0) == 0)
        return L"\\\\?\\UNC\\" + full.substr(2);
    return L"\\\\?\\" + full;
}

// A "\\?\" path takes two separators as an empty name: only one goes between.
std::wstring SystemChild(const std::wstring& folder, std::wstring_view name) {
    std::wstring child = folder;
    if (child.empty() || child.back() != L'\\')
        child += L'\\';
    return child.append(name);
}

} // namespace dravik
