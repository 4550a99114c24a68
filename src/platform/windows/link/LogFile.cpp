#include "link/LogFile.h"

#include "base/SystemError.h"
#include "base/Text.h"
#include "link/LinkLog.h"
#include "platform/windows/base/WideText.h"
#include "platform/windows/base/Win32Files.h"
#include "platform/windows/base/WindowsError.h"

#include <cerrno>
#include <utility>

namespace dravik {
namespace {

// Another program may set the file aside between our open and our lock; then the new one is
// opened, a few times at most.
constexpr int OpenAttempts = 3;
const char* const HeldByAnother = "файл занят другой программой";
const char* const NotPlainFile = "это не обычный файл";
// Everyone may read and write the file meanwhile, and set it aside (delete sharing): the lock
// below, not the sharing, keeps a second writer out, as on every system.
constexpr DWORD ShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
// The lock is on the one byte at the end of the range a file may reach: no write or read of the
// log ever touches it, so that it keeps out only the other writers, which take it too.
constexpr DWORD LockOffsetLow = 0xFFFFFFFE;
constexpr DWORD LockOffsetHigh = 0x7FFFFFFF;

struct TLogNames {
    std::string Path;

    std::string Folder() const { return Path.substr(0, Path.find_last_of("/\\") + 1); }
    std::string NameOf(const std::string& path) const { return path.substr(Folder().size()); }
    std::string Old(int generation) const { return Path + '.' + std::to_string(generation); }
};

// Whether what stands under path is a plain file; true when nothing does.
bool IsPlainOrMissing(const std::wstring& path) {
    const DWORD attributes = CurrentWin32Files().Attributes(path.c_str());
    return attributes == INVALID_FILE_ATTRIBUTES ||
           (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) == 0;
}

// Opened to append (every write goes to the end) and to read the last byte; never through a link
// planted under the name. INVALID_HANDLE_VALUE with failure set when it fails.
HANDLE OpenLocked(const TLogNames& names, BY_HANDLE_FILE_INFORMATION& info, std::string& failure) {
    Win32Files& files = CurrentWin32Files();
    const std::wstring path = SystemPath(names.Path);
    if (!IsPlainOrMissing(path)) {
        failure = Cp1251(NotPlainFile);
        return INVALID_HANDLE_VALUE;
    }
    TFileHandle file(files.Create(path.c_str(), GENERIC_READ | FILE_APPEND_DATA, ShareAll,
                                  OPEN_ALWAYS,
                                  FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT));
    if (!file.IsOpen()) {
        failure = SystemText(LastErrno());
        return INVALID_HANDLE_VALUE;
    }
    OVERLAPPED range{};
    range.Offset = LockOffsetLow;
    range.OffsetHigh = LockOffsetHigh;
    // The check by name above may be overtaken by a link planted before the open: the opened
    // file itself decides.
    if (files.Kind(file.Get()) != FILE_TYPE_DISK) {
        failure = Cp1251(NotPlainFile);
    } else if (!files.Identity(file.Get(), &info)) {
        failure = SystemText(LastErrno());
    } else if ((info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
        failure = Cp1251(NotPlainFile);
    } else if (!files.Lock(file.Get(), LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY,
                           &range)) {
        const int error = LastErrno();
        failure = error == EWOULDBLOCK ? Cp1251(HeldByAnother) : SystemText(error);
    } else {
        return file.Release();
    }
    return INVALID_HANDLE_VALUE;
}

// Whether the locked file still has the log's name: another program's rotation may have renamed
// it between our open and our lock.
bool IsStillNamed(const TLogNames& names, const BY_HANDLE_FILE_INFORMATION& info) {
    Win32Files& files = CurrentWin32Files();
    const TFileHandle named(files.Create(SystemPath(names.Path).c_str(), 0, ShareAll, OPEN_EXISTING,
                                         FILE_FLAG_OPEN_REPARSE_POINT));
    BY_HANDLE_FILE_INFORMATION now{};
    return named.IsOpen() && files.Identity(named.Get(), &now) &&
           now.dwVolumeSerialNumber == info.dwVolumeSerialNumber &&
           now.nFileIndexHigh == info.nFileIndexHigh && now.nFileIndexLow == info.nFileIndexLow;
}

int64_t SizeOf(const BY_HANDLE_FILE_INFORMATION& info) {
    return static_cast<int64_t>((uint64_t{info.nFileSizeHigh} << 32) | info.nFileSizeLow);
}

// As on every system: shifts "port<N>.log.1".. up by one, the oldest overwritten, and sets the
// log aside as ".1", only plain files and stopping at the first that cannot be moved, so that
// none overwrites a generation. The open log moves too: every opener shares deleting.
bool RotateOldLogs(const TLogNames& names, std::string& fault) {
    Win32Files& files = CurrentWin32Files();
    for (int k = 1; k <= KeptOldLinkLogs; ++k) {
        if (!IsPlainOrMissing(SystemPath(names.Old(k)))) {
            fault = names.NameOf(names.Old(k)) + ": " + Cp1251(NotPlainFile);
            return false;
        }
    }
    constexpr DWORD flags = MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH;
    for (int k = KeptOldLinkLogs - 1; k >= 1; --k) {
        if (!files.Move(SystemPath(names.Old(k)).c_str(), SystemPath(names.Old(k + 1)).c_str(),
                        flags)) {
            if (const int error = LastErrno(); error != ENOENT) {
                fault = names.NameOf(names.Old(k)) + ": " + SystemText(error);
                return false;
            }
        }
    }
    if (!files.Move(SystemPath(names.Path).c_str(), SystemPath(names.Old(1)).c_str(), flags)) {
        fault = names.NameOf(names.Path) + ": " + SystemText(LastErrno());
        return false;
    }
    return true;
}

// A file whose last byte is not the end of a line was cut short by a failed write.
bool EndsInsideLine(HANDLE file, const BY_HANDLE_FILE_INFORMATION& info) {
    Win32Files& files = CurrentWin32Files();
    char last = '\n';
    DWORD got = 0;
    return SizeOf(info) > 0 && files.Seek(file, -1, FILE_END) && files.Read(file, &last, 1, &got) &&
           got == 1 && last != '\n';
}

} // namespace

// A rotated file stays locked until its successor is, so that no other program takes it for
// the log meanwhile.
TLogFileOpening TLogFile::Open(const std::string& path) {
    Close();
    const TLogNames names{path};
    TLogFileOpening opening;
    TFileHandle file;
    TFileHandle setAside;
    for (int attempt = 0; attempt < OpenAttempts && !file.IsOpen(); ++attempt) {
        BY_HANDLE_FILE_INFORMATION info{};
        TFileHandle opened(OpenLocked(names, info, opening.Failure));
        if (!opened.IsOpen()) {
            break;
        }
        if (!IsStillNamed(names, info)) {
            continue;
        }
        if (SizeOf(info) > MaxLinkLogBytes && RotateOldLogs(names, opening.RotationFault)) {
            setAside.Reset(opened.Release());
        } else {
            opening.EndsInsideLine = EndsInsideLine(opened.Get(), info);
            file.Reset(opened.Release());
        }
    }
    if (!file.IsOpen() && opening.Failure.empty()) {
        opening.Failure = Cp1251(HeldByAnother); // set aside again and again meanwhile
    }
    Handle = reinterpret_cast<intptr_t>(file.Release());
    return opening;
}

int TLogFile::Write(std::string_view bytes) {
    return WriteAll(CurrentWin32Files(), reinterpret_cast<HANDLE>(Handle), bytes.data(),
                    bytes.size());
}

void TLogFile::Close() {
    if (IsOpen()) {
        CurrentWin32Files().Close(reinterpret_cast<HANDLE>(std::exchange(Handle, NoHandle)));
    }
}

} // namespace dravik
