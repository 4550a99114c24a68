#pragma once

#include <windows.h>

namespace dravik {

// The Win32 calls behind the standard streams, a seam a test swaps (ScopedSeam) to stand for a
// console, a pipe or a failing handle.
class ConsoleCalls {
public:
    virtual ~ConsoleCalls() = default;
    virtual HANDLE StandardHandle(DWORD which);
    // A console's screen buffer, as opposed to a pipe, a file or the NUL device.
    virtual bool IsConsole(HANDLE handle);
    virtual bool IsPipe(HANDLE handle);
    virtual BOOL WriteConsoleText(HANDLE handle, const wchar_t* text, DWORD length, DWORD* written);
    virtual BOOL WriteFile(HANDLE handle, const void* bytes, DWORD size, DWORD* written);
    virtual BOOL ReadFile(HANDLE handle, void* bytes, DWORD size, DWORD* got);
    virtual BOOL PeekNamedPipe(HANDLE handle, DWORD* available);
};

// The installed seam, else the system's calls.
ConsoleCalls& CurrentConsoleCalls();

} // namespace dravik
