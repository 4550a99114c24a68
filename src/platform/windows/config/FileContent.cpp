#include "config/FileContent.h"

#include "config/FileMessages.h"
#include "platform/windows/base/WideText.h"
#include "platform/windows/base/Win32Files.h"
#include "platform/windows/base/WindowsError.h"

#include <cerrno>

namespace dravik {
namespace {

constexpr DWORD ReadChunk = DWORD{64} * 1024;

// Why a file is not read, or 0: only a file on a disk, never a device or a pipe.
int Refusal(HANDLE file, LONGLONG& size) {
    Win32Files& files = CurrentWin32Files();
    if (files.Kind(file) != FILE_TYPE_DISK) {
        return NotRegularFile;
    }
    if (!files.Size(file, &size)) {
        return LastErrno();
    }
    return static_cast<unsigned long long>(size) > MaxFileBytes ? EFBIG : 0;
}

// The file may grow while it is read.
int ReadAll(HANDLE file, std::string& bytes) {
    char chunk[ReadChunk];
    for (;;) {
        if (bytes.size() > MaxFileBytes) {
            return EFBIG;
        }
        DWORD got = 0;
        if (!CurrentWin32Files().Read(file, chunk, sizeof chunk, &got)) {
            return LastErrno();
        }
        if (got == 0) {
            return 0;
        }
        bytes.append(chunk, got);
    }
}

} // namespace

TFileContent TryReadFileContent(const std::string& path) {
    Win32Files& files = CurrentWin32Files();
    const std::wstring name = SystemPath(path);
    TFileContent content;
    const DWORD attributes = files.Attributes(name.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        content.Error = EISDIR;
        return content;
    }
    // Sharing everything, so that a read never makes a save fail (ReplaceFileW wants the old file
    // for writing and deleting); a writer's byte-range lock still refuses the read of what it
    // holds (ERROR_LOCK_VIOLATION), as the writer's lock refuses it on POSIX.
    const TFileHandle file(files.Create(
        name.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
        OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN));
    if (!file.IsOpen()) {
        content.Error = LastErrno();
        return content;
    }
    LONGLONG size = 0;
    content.Error = Refusal(file.Get(), size);
    content.Opened = content.Error == 0;
    if (content.Opened) {
        content.Bytes.reserve(static_cast<size_t>(size));
        content.Error = ReadAll(file.Get(), content.Bytes);
    }
    return content;
}

} // namespace dravik
