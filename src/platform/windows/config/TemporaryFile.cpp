#include "platform/windows/config/TemporaryFile.h"

#include "platform/windows/base/WideText.h"
#include "platform/windows/base/WindowsError.h"

#include <atomic>
#include <cerrno>

namespace dravik {
namespace {

constexpr std::wstring_view Suffix = L".tmp";
constexpr int TemporaryNameAttempts = 100;
constexpr size_t MaxProcessDigits = 10; // a DWORD

std::wstring TemporaryName(const std::wstring& target) {
    static std::atomic<unsigned> counter{0};
    return L"." + target + L"." + std::to_wstring(::GetCurrentProcessId()) + L"." +
           std::to_wstring(counter++) + std::wstring(Suffix);
}

bool IsNumber(std::wstring_view text) {
    return !text.empty() && text.find_first_not_of(L"0123456789") == std::wstring_view::npos;
}

// The process that named entry as a temporary file of target, or 0 when it is none.
DWORD TemporaryOwner(std::wstring_view entry, const std::wstring& target) {
    const std::wstring lead = L"." + target + L".";
    if (entry.size() <= lead.size() + Suffix.size() || !entry.starts_with(lead) ||
        !entry.ends_with(Suffix)) {
        return 0;
    }
    const std::wstring_view rest =
        entry.substr(lead.size(), entry.size() - lead.size() - Suffix.size());
    const size_t dot = rest.find(L'.');
    if (dot == std::wstring_view::npos || !IsNumber(rest.substr(0, dot)) ||
        !IsNumber(rest.substr(dot + 1)) || dot > MaxProcessDigits) {
        return 0;
    }
    return static_cast<DWORD>(std::stoul(std::wstring(rest.substr(0, dot))));
}

} // namespace

TTargetPath SplitTarget(const std::string& path) {
    const std::wstring full = SystemPath(path);
    const size_t slash = full.rfind(L'\\');
    return TTargetPath{full.substr(0, slash), full.substr(slash + 1)};
}

int CreateTemporary(const TTargetPath& target, TTemporaryFile& file) {
    Win32Files& files = CurrentWin32Files();
    for (int attempt = 0; attempt < TemporaryNameAttempts; ++attempt) {
        const std::wstring path = target.Folder + L'\\' + TemporaryName(target.Name);
        const HANDLE handle =
            files.Create(path.c_str(), GENERIC_WRITE, 0, CREATE_NEW, FILE_ATTRIBUTE_NORMAL);
        if (handle != INVALID_HANDLE_VALUE) {
            file.File.Reset(handle);
            file.Path = path;
            return 0;
        }
        if (const int error = LastErrno(); error != EEXIST) {
            return error;
        }
    }
    return EEXIST;
}

int FillTemporary(TTemporaryFile& file, std::string_view bytes) {
    Win32Files& files = CurrentWin32Files();
    if (const int error = WriteAll(files, file.File.Get(), bytes.data(), bytes.size());
        error != 0) {
        return error;
    }
    if (!files.Flush(file.File.Get())) {
        return LastErrno();
    }
    return file.File.Close();
}

void DiscardTemporary(TTemporaryFile& file) {
    file.File.Reset();
    if (!file.Path.empty()) {
        CurrentWin32Files().Delete(file.Path.c_str());
        file.Path.clear();
    }
}

void RemoveStaleTemporaries(const TTargetPath& target) {
    Win32Files& files = CurrentWin32Files();
    const std::wstring pattern =
        target.Folder + L"\\." + target.Name + L".*" + std::wstring(Suffix);
    WIN32_FIND_DATAW found{};
    const HANDLE search = files.FindFirst(pattern.c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) {
        return;
    }
    do {
        const DWORD process = TemporaryOwner(found.cFileName, target.Name);
        const bool plain = (found.dwFileAttributes &
                            (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) == 0;
        if (process != 0 && plain && !files.Runs(process)) {
            files.Delete((target.Folder + L'\\' + found.cFileName).c_str());
        }
    } while (files.FindNext(search, &found));
    files.FindClose(search);
}

} // namespace dravik
