/*
 * Computes the Modbus RTU CRC-16 bit by bit; RtuCrc folds each byte into RtuCrcStart through
 * RtuCrcUpdate.
 */
#include "link/RtuCrc.h"

namespace dravik {
namespace {

constexpr uint16_t CrcPolynomial = 0xA001; // 0x8005 reflected

} // namespace

uint16_t RtuCrcUpdate(uint16_t crc, uint8_t byte) {
    crc ^= byte;
    // Each of the eight shifts XORs in the polynomial when the bit shifted out is 1.
    for (int bit = 0; bit < 8; ++bit) {
        crc = (crc & 1u) != 0 ? static_cast<uint16_t>((crc >> 1) ^ CrcPolynomial)
                              : static_cast<uint16_t>(crc >> 1);
    }
    return crc;
}

uint16_t RtuCrc(const uint8_t* bytes, size_t count) {
    uint16_t crc = RtuCrcStart;
    for (size_t i = 0; i < count; ++i) {
        crc = RtuCrcUpdate(crc, bytes[i]);
    }
    return crc;
}

} // namespace dravik
