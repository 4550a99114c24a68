/*
 * Implements the Win32Files seam's default calls as thin passes to the wide Win32 API, each
 * keeping the system's own result so that a failure's reason stays in GetLastError. WriteAll loops
 * over whichever seam it is given, taking up short writes, and turns a failure into an errno
 * through LastErrno. SystemWin32Files holds one static instance. CurrentWin32Files returns the
 * seam a test has installed, else that instance. TFileHandle::Close closes through the current
 * seam, so a test's Close override sees every close a handle makes.
 */
#include "platform/windows/base/Win32Files.h"

#include "platform/windows/base/WindowsError.h"

#include <algorithm>
#include <cerrno>
#include <limits>

namespace dravik {

HANDLE Win32Files::Create(const wchar_t* path, DWORD access, DWORD share, DWORD disposition,
                          DWORD flags) {
    return ::CreateFileW(path, access, share, nullptr, disposition, flags, nullptr);
}

BOOL Win32Files::Read(HANDLE file, void* data, DWORD size, DWORD* got) {
    return ::ReadFile(file, data, size, got, nullptr);
}

BOOL Win32Files::Write(HANDLE file, const void* data, DWORD size, DWORD* written) {
    return ::WriteFile(file, data, size, written, nullptr);
}

BOOL Win32Files::Flush(HANDLE file) {
    return ::FlushFileBuffers(file);
}

BOOL Win32Files::Close(HANDLE file) {
    return ::CloseHandle(file);
}

BOOL Win32Files::Lock(HANDLE file, DWORD flags, OVERLAPPED* range) {
    // The range starts at the OVERLAPPED's offset and is one byte long (low 1, high 0); flags
    // choose shared or exclusive and whether to wait.
    return ::LockFileEx(file, flags, 0, 1, 0, range);
}

BOOL Win32Files::Seek(HANDLE file, LONGLONG offset, DWORD from) {
    LARGE_INTEGER distance{};
    distance.QuadPart = offset;
    return ::SetFilePointerEx(file, distance, nullptr, from);
}

BOOL Win32Files::Size(HANDLE file, LONGLONG* size) {
    LARGE_INTEGER value{};
    // Zero-initialised so that a failed call still stores 0 in size rather than leaving it unset.
    const BOOL done = ::GetFileSizeEx(file, &value);
    *size = value.QuadPart;
    return done;
}

DWORD Win32Files::Kind(HANDLE file) {
    return ::GetFileType(file);
}

BOOL Win32Files::Identity(HANDLE file, BY_HANDLE_FILE_INFORMATION* info) {
    return ::GetFileInformationByHandle(file, info);
}

DWORD Win32Files::FinalPath(HANDLE file, wchar_t* path, DWORD size) {
    // These flags ask for the normalized name on a drive letter, in the "\\?\C:\..." form.
    return ::GetFinalPathNameByHandleW(file, path, size, FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
}

DWORD Win32Files::Attributes(const wchar_t* path) {
    return ::GetFileAttributesW(path);
}

BOOL Win32Files::Replace(const wchar_t* replaced, const wchar_t* replacement,
                         const wchar_t* backup) {
    return ::ReplaceFileW(replaced, replacement, backup, REPLACEFILE_IGNORE_MERGE_ERRORS, nullptr,
                          nullptr);
}

BOOL Win32Files::Move(const wchar_t* from, const wchar_t* to, DWORD flags) {
    return ::MoveFileExW(from, to, flags);
}

BOOL Win32Files::Delete(const wchar_t* path) {
    return ::DeleteFileW(path);
}

BOOL Win32Files::MakeFolder(const wchar_t* path) {
    return ::CreateDirectoryW(path, nullptr);
}

HANDLE Win32Files::FindFirst(const wchar_t* pattern, WIN32_FIND_DATAW* found) {
    return ::FindFirstFileW(pattern, found);
}

BOOL Win32Files::FindNext(HANDLE search, WIN32_FIND_DATAW* found) {
    return ::FindNextFileW(search, found);
}

BOOL Win32Files::FindClose(HANDLE search) {
    return ::FindClose(search);
}

// A process that cannot be opened for another reason than its absence (another user's) runs.
bool Win32Files::Runs(DWORD process) {
    const HANDLE handle = ::OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, process);
    if (handle == nullptr) {
        // A process id that no process has gives ERROR_INVALID_PARAMETER; any other refusal, such
        // as access denied, means something holds that id.
        return ::GetLastError() != ERROR_INVALID_PARAMETER;
    }
    DWORD code = 0;
    // A failed exit-code query also counts as running. Only a readable code other than
    // STILL_ACTIVE, such as 0 from a process that has exited, gives false.
    const bool running = ::GetExitCodeProcess(handle, &code) == 0 || code == STILL_ACTIVE;
    ::CloseHandle(handle);
    return running;
}

int WriteAll(Win32Files& files, HANDLE file, const char* bytes, size_t size) {
    while (size > 0) {
        // Each call takes at most a DWORD's worth: for 5 GiB the first call asks for 4294967295
        // bytes and the loop writes the rest.
        const auto chunk =
            static_cast<DWORD>(std::min<size_t>(size, std::numeric_limits<DWORD>::max()));
        DWORD written = 0;
        if (!files.Write(file, bytes, chunk, &written)) {
            return LastErrno();
        }
        // Without this check, success with nothing taken would loop forever.
        if (written == 0) {
            return EIO;
        }
        // A short write advances by what was taken, so the next call starts at the first byte not
        // written.
        bytes += written;
        size -= written;
    }
    return 0;
}

Win32Files& SystemWin32Files() {
    static Win32Files system;
    return system;
}

Win32Files& CurrentWin32Files() {
    return CurrentSeam(SystemWin32Files());
}

int TFileHandle::Close() {
    // A handle that is already closed gives 0, so Reset and the destructor may call Close on any
    // handle.
    if (!IsOpen()) {
        return 0;
    }
    // Release comes first, so the handle reads as closed whether or not the close succeeds; a
    // failed close is not retried.
    return CurrentWin32Files().Close(Release()) ? 0 : LastErrno();
}

} // namespace dravik
