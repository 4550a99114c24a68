/*
 * Checks the RTU checksum against a table of frames and the empty frame, then how TModbusPdu
 * handles its bytes. Puts are big-endian and cut to the given width, and gets are zero-extended.
 * Writes stop at index 254, Clear resets the count and read position but keeps the bytes, and
 * reads outside the buffer yield zeros. Puts and gets share one Cursor, so a test that reads back
 * what it wrote must first return Cursor to 0 itself or through Clear.
 */
#include "protocol/ModbusPdu.h"

#include "link/RtuCrc.h"
#include "support/Frames.h"

#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace dravik {
namespace {

using test::HexBytes;

// Passes the vector's data and size straight through, so an empty vector reaches the routine with
// length 0.
uint16_t Crc(const std::vector<uint8_t>& bytes) {
    return RtuCrc(bytes.data(), bytes.size());
}

// Expected values checked with an independent CRC-16/MODBUS implementation (libmodbus answers
// the same frames in the simulator tests).
struct CrcRow {
    const char* Frame;
    uint16_t Expected; // as a number; on the wire low byte first
};

class CrcTableTest : public testing::TestWithParam<CrcRow> {};

TEST_P(CrcTableTest, MatchesTheModbusChecksum) {
    EXPECT_EQ(Crc(HexBytes(GetParam().Frame)), GetParam().Expected) << GetParam().Frame;
}

INSTANTIATE_TEST_SUITE_P(Frames, CrcTableTest,
                         testing::Values(CrcRow{"31 32 33 34 35 36 37 38 39", 0x4B37},
                                         CrcRow{"20 03 00 20 00 01", 0x7183},
                                         CrcRow{"20 03 02 00 05", 0x40C4},
                                         CrcRow{"20 03 02 00 01", 0x83C5},
                                         CrcRow{"20 83 02", 0xFB90},
                                         CrcRow{"20 10 00 20 00 01 02 00 05", 0x62F5},
                                         CrcRow{"20 10 00 20 00 01", 0xB206}, CrcRow{"00", 0x40BF},
                                         CrcRow{"FF", 0x00FF}));

TEST(Crc16, EmptyFrameKeepsTheStartValue) {
    EXPECT_EQ(Crc({}), 0xFFFF);
}

TEST(ModbusPdu, PutsBigEndianAndCutsToWidth) {
    TModbusPdu pdu;
    // 300 is 0x012C: width 2 writes 01 2C, width 1 keeps only the low byte 2C, and width 3 of
    // 0x0A0B0C writes all three bytes high first.
    pdu.PutValue(300, 2);
    pdu.PutValue(300, 1);
    pdu.PutValue(0x12345678, 4);
    pdu.PutValue(0x0A0B0C, 3);
    // Size and Cursor both advance by each width: 2 + 1 + 4 + 3 = 10.
    EXPECT_EQ(pdu.Size, 10);
    EXPECT_EQ(pdu.Cursor, 10);
    const std::vector<uint8_t> expected = HexBytes("01 2C 2C 12 34 56 78 0A 0B 0C");
    EXPECT_EQ(std::vector<uint8_t>(pdu.Buffer.begin(), pdu.Buffer.begin() + 10), expected);
}

TEST(ModbusPdu, GetsZeroExtendedValues) {
    TModbusPdu pdu;
    pdu.PutValue(0xFFFE, 2);
    // -1 at width 4 stores FF FF FF FF; read back as 1 and then 3 bytes it gives 255 and 0xFFFFFF,
    // so no sign is extended.
    pdu.PutValue(-1, 4);
    pdu.Cursor = 0;
    EXPECT_EQ(pdu.GetValue(2), 65534);
    EXPECT_EQ(pdu.GetValue(1), 255);
    EXPECT_EQ(pdu.GetValue(3), 0xFFFFFF);
}

TEST(ModbusPdu, PutStopsAtByte254) {
    TModbusPdu pdu;
    for (int i = 0; i < 255; ++i) {
        pdu.PutValue(i, 1);
    }
    EXPECT_EQ(pdu.Size, 255);
    pdu.PutValue(0xEE, 1);
    EXPECT_EQ(pdu.Size, 255);
    EXPECT_EQ(pdu.Buffer[255], 0);

    // A two-byte put at 254 keeps only its high byte.
    pdu.Clear();
    pdu.Cursor = 254;
    // The high byte AB lands at 254; the low byte would go to 255 and is dropped, yet Size still
    // reaches 255.
    pdu.PutValue(0xABCD, 2);
    EXPECT_EQ(pdu.Buffer[254], 0xAB);
    EXPECT_EQ(pdu.Buffer[255], 0);
    EXPECT_EQ(pdu.Size, 255);
}

TEST(ModbusPdu, ClearKeepsTheBytesAndTheCursorIsShared) {
    TModbusPdu pdu;
    pdu.PutValue(0x0102, 2);
    pdu.Clear();
    EXPECT_EQ(pdu.Size, 0);
    // Clear also put the read position back to 0, so the two bytes written before it are read
    // again.
    EXPECT_EQ(pdu.GetValue(2), 0x0102); // old bytes still there

    pdu.Clear();
    pdu.PutValue(0x55, 1);
    pdu.Buffer[1] = 0x66;
    // Gets are not limited by Size: index 1 was never put, yet it is read.
    EXPECT_EQ(pdu.GetValue(1), 0x66); // reads on from the end of what was written
}

TEST(ModbusPdu, ReadingPastTheBufferStaysInside) {
    TModbusPdu pdu;
    pdu.Buffer[255] = 0x7A;
    pdu.Cursor = 255;
    // Byte 255 gives the high half and index 256, outside the buffer, reads as zero, giving
    // 0x7A00; Cursor still moves by the full width.
    EXPECT_EQ(pdu.GetValue(2), 0x7A00);
    EXPECT_EQ(pdu.Cursor, 257);
    EXPECT_EQ(pdu.GetValue(4), 0);
    // A negative position also reads zeros rather than bytes before the buffer.
    pdu.Cursor = -1;
    EXPECT_EQ(pdu.GetValue(2), 0x00);
}

} // namespace
} // namespace dravik
