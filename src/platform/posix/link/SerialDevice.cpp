/*
 * Each SerialDevice method hands its arguments straight to the one system call it wraps and
 * returns that call's result, with errno as the call left it, so an override can mimic any single
 * failure.
 */
#include "platform/posix/link/SerialDevice.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace dravik {

int SerialDevice::Open(const char* path, int flags) {
    return ::open(path, flags);
}

int SerialDevice::Control(int fd, unsigned long request, void* argument) {
    return ::ioctl(fd, request, argument);
}

int SerialDevice::Lock(int fd, int operation) {
    return ::flock(fd, operation);
}

int SerialDevice::GetAttributes(int fd, termios* attributes) {
    return ::tcgetattr(fd, attributes);
}

int SerialDevice::SetAttributes(int fd, int when, const termios* attributes) {
    return ::tcsetattr(fd, when, attributes);
}

// Only changes the termios in memory; the rate reaches the device with SetAttributes.
int SerialDevice::SetSpeed(termios* attributes, speed_t speed) {
    return ::cfsetspeed(attributes, speed);
}

int SerialDevice::Flush(int fd, int queue) {
    return ::tcflush(fd, queue);
}

int SerialDevice::Poll(pollfd* fds, nfds_t count, int timeoutMs) {
    return ::poll(fds, count, timeoutMs);
}

ssize_t SerialDevice::Read(int fd, void* data, size_t size) {
    return ::read(fd, data, size);
}

ssize_t SerialDevice::Write(int fd, const void* data, size_t size) {
    return ::write(fd, data, size);
}

int SerialDevice::Close(int fd) {
    return ::close(fd);
}

SerialDevice& SystemSerialDevice() {
    // Made once, on first use; the language initializes a function-local static only once even
    // with concurrent first calls.
    static SerialDevice system;
    return system;
}

SerialDevice& CurrentSerialDevice() {
    return CurrentSeam(SystemSerialDevice());
}

} // namespace dravik
