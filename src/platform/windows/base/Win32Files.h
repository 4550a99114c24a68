#pragma once

#include "base/ScopedSeam.h"

#include <windows.h>

// windows.h spells ReplaceFileA or ReplaceFileW as ReplaceFile, which would rename the save of
// config/SafeFile.h wherever both are seen; the Windows side calls ReplaceFileW by its own name.
#undef ReplaceFile

namespace dravik {

// The one seam to files on Windows: the wide Win32 calls that the saves, the reads, the locks and
// the link log make, with the system's own conventions (a FALSE or INVALID_HANDLE_VALUE result,
// the reason in GetLastError), so that tests can fail a single call (a full disk at the flush, a
// replace refused) by overriding it. Paths are as SystemPath gives them.
class Win32Files {
public:
    virtual ~Win32Files() = default;
    virtual HANDLE Create(const wchar_t* path, DWORD access, DWORD share, DWORD disposition,
                          DWORD flags); // CreateFileW without security attributes or template
    virtual BOOL Read(HANDLE file, void* data, DWORD size, DWORD* got);
    virtual BOOL Write(HANDLE file, const void* data, DWORD size, DWORD* written);
    virtual BOOL Flush(HANDLE file); // FlushFileBuffers: the bytes on the disk
    virtual BOOL Close(HANDLE file);
    virtual BOOL Lock(HANDLE file, DWORD flags, OVERLAPPED* range); // LockFileEx, one byte
    virtual BOOL Seek(HANDLE file, LONGLONG offset, DWORD from);    // SetFilePointerEx
    virtual BOOL Size(HANDLE file, LONGLONG* size);                 // GetFileSizeEx
    virtual DWORD Kind(HANDLE file);                                // GetFileType
    virtual BOOL Identity(HANDLE file, BY_HANDLE_FILE_INFORMATION* info);
    // GetFinalPathNameByHandleW: the open file's own path, links resolved, "\\?\" form; 0 when
    // the system gives none, else the length it needs or wrote.
    virtual DWORD FinalPath(HANDLE file, wchar_t* path, DWORD size);
    virtual DWORD Attributes(const wchar_t* path); // GetFileAttributesW
    // ReplaceFileW, merge errors ignored: replacement takes replaced's place and keeps its security
    // descriptor, attributes and streams; replaced goes to the name backup.
    virtual BOOL Replace(const wchar_t* replaced, const wchar_t* replacement,
                         const wchar_t* backup);
    virtual BOOL Move(const wchar_t* from, const wchar_t* to, DWORD flags); // MoveFileExW
    virtual BOOL Delete(const wchar_t* path);                               // DeleteFileW
    virtual BOOL MakeFolder(const wchar_t* path);                           // CreateDirectoryW
    virtual HANDLE FindFirst(const wchar_t* pattern, WIN32_FIND_DATAW* found);
    virtual BOOL FindNext(HANDLE search, WIN32_FIND_DATAW* found);
    virtual BOOL FindClose(HANDLE search);
    virtual bool Runs(DWORD process); // whether a process of that id still runs
};

// Writes every byte of bytes to file through the seam, taking up short writes: 0, or the errno of
// the failure (EIO when the system took nothing without saying why).
int WriteAll(Win32Files& files, HANDLE file, const char* bytes, size_t size);

// The real calls, straight to the system.
Win32Files& SystemWin32Files();

// The calls every component makes; tests swap them with ScopedWin32Files.
Win32Files& CurrentWin32Files();

using ScopedWin32Files = ScopedSeam<Win32Files>;

// A handle of the seam, closed when it goes.
class TFileHandle {
public:
    TFileHandle() = default;
    explicit TFileHandle(HANDLE handle) : Handle(handle) {}
    ~TFileHandle() { Reset(); }
    TFileHandle(const TFileHandle&) = delete;
    TFileHandle& operator=(const TFileHandle&) = delete;

    HANDLE Get() const { return Handle; }
    bool IsOpen() const { return Handle != INVALID_HANDLE_VALUE; }
    HANDLE Release() {
        const HANDLE handle = Handle;
        Handle = INVALID_HANDLE_VALUE;
        return handle;
    }
    // Closes the handle now: 0, or the errno of a close that failed.
    int Close();
    void Reset(HANDLE handle = INVALID_HANDLE_VALUE) {
        Close();
        Handle = handle;
    }

private:
    HANDLE Handle = INVALID_HANDLE_VALUE;
};

} // namespace dravik
