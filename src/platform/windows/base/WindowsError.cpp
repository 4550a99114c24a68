/*
 * Translates Win32 and Winsock errors to errno values and back through one table of pairs. ErrnoOf
 * and Win32ErrorOf both scan for the first matching row, so row order decides what a duplicate
 * yields. A Win32 code with no row is carried above WindowsErrorBase so that it can be recovered
 * exactly, and an errno with no row falls back to ERROR_GEN_FAILURE.
 */
#include "platform/windows/base/WindowsError.h"

#include <array>
#include <cerrno>
#include <winsock2.h> // with windows.h, after which it may not come

namespace dravik {
namespace {

// A Win32 code may appear in several rows, as ERROR_ACCESS_DENIED does for EACCES and EISDIR;
// ErrnoOf only ever returns the first of them.
struct TErrorPair {
    uint32_t Win32;
    int Errno;
};

// Each errno value's first row is the Win32 error whose text stands for it.
constexpr std::array ErrorPairs{
    TErrorPair{ERROR_FILE_NOT_FOUND, ENOENT},
    TErrorPair{ERROR_PATH_NOT_FOUND, ENOENT},
    TErrorPair{ERROR_INVALID_DRIVE, ENOENT},
    TErrorPair{ERROR_BAD_NETPATH, ENOENT},
    TErrorPair{ERROR_ACCESS_DENIED, EACCES},
    // What Windows itself says of a folder opened as a file; ERROR_DIRECTORY_NOT_SUPPORTED has no
    // text under Wine.
    TErrorPair{ERROR_ACCESS_DENIED, EISDIR},
    TErrorPair{ERROR_PRIVILEGE_NOT_HELD, EPERM},
    TErrorPair{ERROR_SHARING_VIOLATION, EBUSY},
    TErrorPair{ERROR_BUSY, EBUSY},
    TErrorPair{ERROR_LOCK_VIOLATION, EWOULDBLOCK},
    TErrorPair{ERROR_LOCK_VIOLATION, EAGAIN}, // MinGW's EAGAIN is not its EWOULDBLOCK
    TErrorPair{ERROR_INVALID_HANDLE, EBADF},
    TErrorPair{ERROR_NOT_ENOUGH_MEMORY, ENOMEM},
    TErrorPair{ERROR_OUTOFMEMORY, ENOMEM},
    TErrorPair{ERROR_DISK_FULL, ENOSPC},
    TErrorPair{ERROR_HANDLE_DISK_FULL, ENOSPC},
    TErrorPair{ERROR_FILE_TOO_LARGE, EFBIG},
    TErrorPair{ERROR_FILE_EXISTS, EEXIST},
    TErrorPair{ERROR_ALREADY_EXISTS, EEXIST},
    TErrorPair{ERROR_INVALID_PARAMETER, EINVAL},
    TErrorPair{ERROR_INVALID_NAME, EINVAL},
    TErrorPair{ERROR_DIRECTORY, ENOTDIR},
    TErrorPair{ERROR_DIR_NOT_EMPTY, ENOTEMPTY},
    TErrorPair{ERROR_FILENAME_EXCED_RANGE, ENAMETOOLONG},
    TErrorPair{ERROR_WRITE_PROTECT, EROFS},
    TErrorPair{ERROR_GEN_FAILURE, EIO},
    TErrorPair{ERROR_IO_DEVICE, EIO},
    TErrorPair{ERROR_CRC, EIO},
    TErrorPair{ERROR_BAD_UNIT, ENODEV},
    TErrorPair{ERROR_DEVICE_NOT_CONNECTED, ENODEV},
    TErrorPair{ERROR_DEV_NOT_EXIST, ENXIO},
    TErrorPair{ERROR_BROKEN_PIPE, EPIPE},
    TErrorPair{ERROR_NO_DATA, EPIPE},
    TErrorPair{ERROR_OPERATION_ABORTED, ECANCELED},
    TErrorPair{ERROR_TIMEOUT, ETIMEDOUT},
    TErrorPair{WAIT_TIMEOUT, ETIMEDOUT},
    TErrorPair{ERROR_SEM_TIMEOUT, ETIMEDOUT},
    TErrorPair{WSAETIMEDOUT, ETIMEDOUT},
    TErrorPair{WSAEINTR, EINTR},
    TErrorPair{WSAEWOULDBLOCK, EWOULDBLOCK},
    TErrorPair{WSAEINPROGRESS, EINPROGRESS},
    TErrorPair{WSAEALREADY, EALREADY},
    TErrorPair{WSAECONNREFUSED, ECONNREFUSED},
    TErrorPair{WSAECONNRESET, ECONNRESET},
    TErrorPair{WSAECONNABORTED, ECONNABORTED},
    TErrorPair{WSAENOTCONN, ENOTCONN},
    TErrorPair{WSAEHOSTUNREACH, EHOSTUNREACH},
    TErrorPair{WSAENETUNREACH, ENETUNREACH},
    TErrorPair{WSAENETDOWN, ENETDOWN},
    TErrorPair{WSAEADDRNOTAVAIL, EADDRNOTAVAIL},
    TErrorPair{WSAEADDRINUSE, EADDRINUSE},
    TErrorPair{WSAEAFNOSUPPORT, EAFNOSUPPORT},
    TErrorPair{WSAEMSGSIZE, EMSGSIZE},
    TErrorPair{WSAENOBUFS, ENOBUFS},
    TErrorPair{WSAENETRESET, ENETRESET},
    TErrorPair{WSAESHUTDOWN, EPIPE},
    TErrorPair{WSAENOTSOCK, ENOTSOCK},
    TErrorPair{WSAEOPNOTSUPP, EOPNOTSUPP},
    TErrorPair{WSAENOPROTOOPT, ENOPROTOOPT},
};

} // namespace

// The scan goes in table order: ERROR_PATH_NOT_FOUND gives ENOENT, and ERROR_ACCESS_DENIED always
// gives EACCES, never EISDIR.
int ErrnoOf(uint32_t win32Error) {
    for (const TErrorPair& pair : ErrorPairs)
        if (pair.Win32 == win32Error)
            return pair.Errno;
    // An unlisted code is offset: 5000 becomes 0x10000 + 5000 = 70536. A GetLastError of 0 also
    // lands here, as WindowsErrorBase.
    return WindowsErrorBase + static_cast<int>(win32Error);
}

uint32_t Win32ErrorOf(int code) {
    // Codes at or above the base are offset Win32 codes: 70536 gives back 5000.
    if (code >= WindowsErrorBase)
        return static_cast<uint32_t>(code - WindowsErrorBase);
    // The first row with that errno wins: ENOENT gives ERROR_FILE_NOT_FOUND, EISDIR gives
    // ERROR_ACCESS_DENIED, and EAGAIN gives ERROR_LOCK_VIOLATION.
    for (const TErrorPair& pair : ErrorPairs)
        if (pair.Errno == code)
            return pair.Win32;
    // Any errno with no row gets the text of ERROR_GEN_FAILURE, the same text that EIO gets
    // through its first row.
    return ERROR_GEN_FAILURE;
}

// This must be called right after the failing call, before any other Win32 call replaces the
// thread's last error.
int LastErrno() {
    return ErrnoOf(GetLastError());
}

} // namespace dravik
