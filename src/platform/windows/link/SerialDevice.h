#pragma once

#include "base/ScopedSeam.h"

#include <windows.h>

namespace dravik {

// The one seam to serial devices on Windows: the Win32 calls the line makes on a COM port, with
// their own conventions (FALSE or INVALID_HANDLE_VALUE and the thread's last error), so that a
// test can fail a chosen call by overriding it and setting the error. Nothing else in the program
// touches a COM port.
class SerialDevice {
public:
    virtual ~SerialDevice() = default;
    // CreateFileW for reading and writing, shared with no one, overlapped.
    virtual HANDLE Open(const wchar_t* path);
    virtual BOOL GetState(HANDLE port, DCB* state);                              // GetCommState
    virtual BOOL SetState(HANDLE port, DCB* state);                              // SetCommState
    virtual BOOL GetTimeouts(HANDLE port, COMMTIMEOUTS* timeouts);               // GetCommTimeouts
    virtual BOOL SetTimeouts(HANDLE port, COMMTIMEOUTS* timeouts);               // SetCommTimeouts
    virtual BOOL Purge(HANDLE port, DWORD flags);                                // PurgeComm
    virtual BOOL QueueState(HANDLE port, DWORD* errors, COMSTAT* queues);        // ClearCommError
    virtual BOOL Read(HANDLE port, void* data, DWORD size, OVERLAPPED* pending); // ReadFile
    virtual BOOL Write(HANDLE port, const void* data, DWORD size, OVERLAPPED* pending); // WriteFile
    virtual DWORD Wait(HANDLE event, DWORD milliseconds); // WaitForSingleObject
    virtual BOOL Result(HANDLE port, OVERLAPPED* pending, DWORD* transferred,
                        BOOL wait);                        // GetOverlappedResult
    virtual BOOL Cancel(HANDLE port, OVERLAPPED* pending); // CancelIoEx
    virtual BOOL Close(HANDLE handle);                     // CloseHandle
};

// The real ports: every call goes straight to the system.
SerialDevice& SystemSerialDevice();

// The device layer every line uses; tests swap it with ScopedSerialDevice.
SerialDevice& CurrentSerialDevice();

using ScopedSerialDevice = ScopedSeam<SerialDevice>;

} // namespace dravik
