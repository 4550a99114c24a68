#pragma once

#include "base/Cancellation.h"

#include <cstddef>
#include <cstdint>

namespace dravik {

// The longest one read request waits for bytes; the channel's inactivity timeout is counted in
// these steps, so a silent line costs a sleeping wait, never a spinning loop. Every other wait on
// a device (a full output queue, a drain) looks at its bound and its cancellation as often.
constexpr int ReadRequestMs = 20;

// The wire time of count bytes at baud, counted with the longest character (start, eight data
// bits, parity, two stop bits), rounded up; 0 for a line of no speed.
uint64_t WireMs(size_t count, uint32_t baud);

// How long a device may take to send count bytes at baud before it counts as stalled: their wire
// time, twice over, and a second for the driver, a USB adapter's frames and a loaded machine. A
// healthy line needs the wire time alone; one that takes nothing in this time has stopped
// (LineStalled).
uint32_t SendBoundMs(size_t count, uint32_t baud);

// What bounds a write or a drain: the line's speed, from which each derives its own bound
// (SendBoundMs of its bytes), and the request from outside that ends it sooner (ECANCELED).
struct TSendLimit {
    uint32_t Baud = 0;
    const TCancellation* Cancellation = nullptr;
};

} // namespace dravik
