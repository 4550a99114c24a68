/*
 * Derives the worst-case wire time of a byte count at a baud rate, and the stall bound built on
 * it.
 */
#include "link/SerialIo.h"

#include <algorithm>

namespace dravik {
namespace {

constexpr uint64_t LongestCharacterBits = 12; // start, eight data bits, parity, two stop bits
constexpr uint64_t SendMarginTimes = 2;
constexpr uint64_t SendSlackMs = 1000;
constexpr uint64_t MsPerSecond = 1000;

} // namespace

uint64_t WireMs(size_t count, uint32_t baud) {
    const uint64_t bits = uint64_t{count} * LongestCharacterBits * MsPerSecond;
    // Rounds up: 3 bytes at 19200 baud is 36000 / 19200 = 1.875, so 2 ms.
    return baud == 0 ? 0 : (bits + baud - 1) / baud;
}

uint32_t SendBoundMs(size_t count, uint32_t baud) {
    const uint64_t bound = SendMarginTimes * WireMs(count, baud) + SendSlackMs;
    // The cap keeps a huge count or a very slow line inside 32 bits.
    return static_cast<uint32_t>(std::min<uint64_t>(bound, UINT32_MAX / 2));
}

} // namespace dravik
