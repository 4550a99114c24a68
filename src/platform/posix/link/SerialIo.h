#pragma once

#include "link/SerialIo.h"
#include "platform/posix/link/SerialDevice.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <termios.h>

namespace dravik {

// The device operations of a channel, each giving 0 or the system error code.

// Opens path for exclusive use: a second opener, or another program that honours either lock,
// is refused with EBUSY.
int OpenExclusive(SerialDevice& device, const std::string& path, int& fd);

// Gives up exclusive use before closing, so that the line is free for the next opener even when
// another process keeps the device open. With saved settings, the terminal gets them back first.
// What the output queue still holds is dropped: the system's close would wait for it (up to 30 s
// on a stalled adapter), and a request the line did not send in its bound is lost anyway.
void ReleaseDevice(SerialDevice& device, int fd, const termios* saved = nullptr);

// Returns when the driver's output queue is empty (TIOCOUTQ, looked at every few milliseconds),
// LineStalled when it has not emptied within SendBoundMs of what it held, ECANCELED on a
// cancellation.
int DrainOutput(SerialDevice& device, int fd, const TSendLimit& limit);

// One read request: returns when bytes are there, or after waitMs (at most ReadRequestMs) with
// none. A hang-up (POLLHUP or POLLERR, or a read that fails) is an error; a device that said it
// was readable and then gave nothing while still connected gives EAGAIN: another reader took
// the bytes.
int ReadRequest(SerialDevice& device, int fd, uint8_t* buffer, size_t count, size_t& transferred,
                int waitMs = ReadRequestMs);

// Returns when the driver has taken every byte; LineStalled when it has not within
// SendBoundMs(count), ECANCELED on a cancellation.
int WriteAll(SerialDevice& device, int fd, const uint8_t* buffer, size_t count,
             const TSendLimit& limit);

int DiscardInput(SerialDevice& device, int fd);

} // namespace dravik
