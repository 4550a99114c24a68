#pragma once

#include <cstddef>
#include <cstdint>

namespace dravik {

// Modbus RTU's CRC-16 of bytes, low byte first on the wire.
uint16_t RtuCrc(const uint8_t* bytes, size_t count);

} // namespace dravik
