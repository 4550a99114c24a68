/*
 * Forwards each SerialDevice call unchanged to the Win32 function it wraps. The result comes back
 * as is, so a caller reads a failure from the thread's last error. SystemSerialDevice holds one
 * function-local instance, and CurrentSerialDevice hands it to CurrentSeam.
 */
#include "platform/windows/link/SerialDevice.h"

namespace dravik {

HANDLE SerialDevice::Open(const wchar_t* path) {
    // Share mode 0 opens the port exclusively. FILE_FLAG_OVERLAPPED means every Read and Write
    // needs an OVERLAPPED, and each is finished through Wait and Result.
    return ::CreateFileW(path, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                         FILE_FLAG_OVERLAPPED, nullptr);
}

BOOL SerialDevice::GetState(HANDLE port, DCB* state) {
    return ::GetCommState(port, state);
}

BOOL SerialDevice::SetState(HANDLE port, DCB* state) {
    return ::SetCommState(port, state);
}

BOOL SerialDevice::GetTimeouts(HANDLE port, COMMTIMEOUTS* timeouts) {
    return ::GetCommTimeouts(port, timeouts);
}

BOOL SerialDevice::SetTimeouts(HANDLE port, COMMTIMEOUTS* timeouts) {
    return ::SetCommTimeouts(port, timeouts);
}

BOOL SerialDevice::Purge(HANDLE port, DWORD flags) {
    return ::PurgeComm(port, flags);
}

BOOL SerialDevice::QueueState(HANDLE port, DWORD* errors, COMSTAT* queues) {
    // ClearCommError also clears the port's error flags while it reports the queue sizes.
    return ::ClearCommError(port, errors, queues);
}

BOOL SerialDevice::Read(HANDLE port, void* data, DWORD size, OVERLAPPED* pending) {
    // The byte count is left null, as overlapped transfers report it only through Result.
    return ::ReadFile(port, data, size, nullptr, pending);
}

BOOL SerialDevice::Write(HANDLE port, const void* data, DWORD size, OVERLAPPED* pending) {
    return ::WriteFile(port, data, size, nullptr, pending);
}

DWORD SerialDevice::Wait(HANDLE event, DWORD milliseconds) {
    return ::WaitForSingleObject(event, milliseconds);
}

BOOL SerialDevice::Result(HANDLE port, OVERLAPPED* pending, DWORD* transferred, BOOL wait) {
    return ::GetOverlappedResult(port, pending, transferred, wait);
}

BOOL SerialDevice::Cancel(HANDLE port, OVERLAPPED* pending) {
    return ::CancelIoEx(port, pending);
}

BOOL SerialDevice::Close(HANDLE handle) {
    return ::CloseHandle(handle);
}

SerialDevice& SystemSerialDevice() {
    static SerialDevice system;
    return system;
}

SerialDevice& CurrentSerialDevice() {
    return CurrentSeam(SystemSerialDevice());
}

} // namespace dravik
