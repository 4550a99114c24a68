#pragma once

#include <cstddef>
#include <cstdint>

namespace dravik {

constexpr uint16_t RtuCrcStart = 0xFFFF;

// One byte more of CRC-16/MODBUS (reflected polynomial 0xA001, bit by bit, no table).
uint16_t RtuCrcUpdate(uint16_t crc, uint8_t byte);

// Modbus RTU's CRC-16 of bytes, low byte first on the wire.
uint16_t RtuCrc(const uint8_t* bytes, size_t count);

} // namespace dravik
