#include "platform/windows/config/TemporaryFile.h"

#include "platform/windows/base/WideText.h"
#include "platform/windows/base/WindowsError.h"

#include <atomic>
#include <cerrno>

namespace dravik {
namespace {

constexpr std::wstring_view Suffix = L".tmp";
constexpr std::wstring_view BackupSuffix = L".bak";
constexpr int TemporaryNameAttempts = 100;
constexpr size_t MaxProcessDigits = 10; // a DWORD
constexpr size_t MaxNameLength = 255;   // UTF-16 units of one name, on NTFS as on FAT

// The start of name, cut to at most length UTF-16 units and never inside a surrogate pair.
std::wstring Stem(const std::wstring& name, size_t length) {
    if (name.size() <= length) {
        return name;
    }
    if (length > 0 && IS_HIGH_SURROGATE(name[length - 1])) {
        --length;
    }
    return name.substr(0, length);
}

// ".<target>.<pid>.<n>.tmp", the target's name cut so that the whole stays within a name's 255
// UTF-16 units.
std::wstring NameWithSuffix(const std::wstring& target, const std::wstring& suffix) {
    const size_t room = MaxNameLength - 1 - suffix.size(); // 1: the leading "."
    return L"." + Stem(target, room) + suffix;
}

// A name beside the target, unique within the process and across processes.
std::wstring TemporaryName(const std::wstring& target, std::wstring_view suffix = Suffix) {
    static std::atomic<unsigned> counter{0};
    return NameWithSuffix(target, L"." + std::to_wstring(::GetCurrentProcessId()) + L"." +
                                      std::to_wstring(counter++) + std::wstring(suffix));
}

bool IsNumber(std::wstring_view text) {
    return !text.empty() && text.find_first_not_of(L"0123456789") == std::wstring_view::npos;
}

// The process that named entry as a temporary file of target, or 0 when it is none: read from
// the end, as the target's name in it may be cut.
DWORD TemporaryOwner(const std::wstring& entry, const std::wstring& target) {
    if (entry.size() <= Suffix.size() || !entry.ends_with(Suffix)) {
        return 0;
    }
    const size_t end = entry.size() - Suffix.size();
    const size_t counterDot = entry.rfind(L'.', end - 1);
    if (counterDot == std::wstring::npos || counterDot == 0 ||
        !IsNumber(std::wstring_view(entry).substr(counterDot + 1, end - counterDot - 1))) {
        return 0;
    }
    const size_t processDot = entry.rfind(L'.', counterDot - 1);
    if (processDot == std::wstring::npos) {
        return 0;
    }
    const std::wstring process = entry.substr(processDot + 1, counterDot - processDot - 1);
    if (!IsNumber(process) || process.size() > MaxProcessDigits ||
        entry != NameWithSuffix(target, entry.substr(processDot))) {
        return 0;
    }
    const unsigned long long id = std::stoull(process);
    return id <= MAXDWORD ? static_cast<DWORD>(id) : 0;
}

} // namespace

TTargetPath SplitTarget(const std::string& path) {
    return SplitSystemPath(SystemPath(path));
}

TTargetPath SplitSystemPath(const std::wstring& path) {
    const size_t slash = path.rfind(L'\\');
    return TTargetPath{path.substr(0, slash), path.substr(slash + 1)};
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

std::wstring BackupPath(const TTargetPath& target) {
    Win32Files& files = CurrentWin32Files();
    std::wstring path;
    do {
        path = target.Folder + L'\\' + TemporaryName(target.Name, BackupSuffix);
    } while (files.Attributes(path.c_str()) != INVALID_FILE_ATTRIBUTES);
    return path;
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
    // Every ".*.tmp": the target's name in a temporary's may be cut.
    const std::wstring pattern = target.Folder + L"\\.*" + std::wstring(Suffix);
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
