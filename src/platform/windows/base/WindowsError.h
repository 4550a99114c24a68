#pragma once

#include <cstdint>
#include <string>

namespace dravik {

// Above the platform folder an error code is an errno value on every system, so that the layers
// tell a missing file from a busy port alike. A Win32 error becomes the errno of the same meaning;
// one that no errno means is carried as WindowsErrorBase plus its code, and its text is still the
// system's own.
inline constexpr int WindowsErrorBase = 0x10000;

// The errno value that stands for a Win32 error (GetLastError, WSAGetLastError).
int ErrnoOf(uint32_t win32Error);

// The Win32 error whose text the system gives for an error code of ErrnoOf's kind.
uint32_t Win32ErrorOf(int code);

// The errno value of the calling thread's last Win32 error.
int LastErrno();

} // namespace dravik
