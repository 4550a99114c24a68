#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace dravik {

constexpr int PduBufferSize = 256;

// The functions the master asks, and what marks an answer as an exception.
constexpr uint8_t FunctionReadRegisters = 0x03;
constexpr uint8_t FunctionWriteRegisters = 0x10;
constexpr uint8_t FunctionReportSlaveId = 0x41; // sized by its own length byte
constexpr uint8_t ExceptionBit = 0x80;          // set in the function byte of an exception answer
constexpr int32_t ExceptionDeviceFailure = 4;   // the slave failed while it carried it out
constexpr int32_t ExceptionAcknowledge = 5;     // taken, still being carried out: "ask later"
constexpr int32_t ExceptionBusy = 6;            // the slave is busy: "try again later"

// Functions the master does not ask, which the traffic view still reads when a line carries them.
constexpr uint8_t FunctionWriteRegister = 0x06;
constexpr uint8_t FunctionReportServerId = 0x11;

// Modbus's own bounds for the register count of one request.
constexpr int32_t MaxReadCount = 125;
constexpr int32_t MaxWriteCount = 123;

// The frame around a PDU and the PDUs of the answers.
constexpr int32_t FrameOverhead = 3;        // the address before a PDU and the CRC after it
constexpr int32_t ExceptionPduSize = 2;     // function, code
constexpr int32_t WriteAnswerPduSize = 5;   // function, start (2), count (2)
constexpr int32_t ReadAnswerHeaderSize = 2; // function, byte count
constexpr int32_t UnsizedFrameLength = 253; // the cap of an answer whose length is not given

// A frame from its function byte on (the address byte is never stored here), written and read
// big-endian through one cursor. A plain value: no port, no timer, no allocation.
class TModbusPdu {
public:
    std::array<uint8_t, PduBufferSize> Buffer{};
    int32_t Cursor = 0;
    int32_t Size = 0;

    // Resets cursor and size; the bytes stay as they are.
    void Clear();

    // Appends the low `width` bytes of value, most significant first; bytes beyond index 254 are
    // dropped one by one.
    void PutValue(int32_t value, int width);

    // Reads `width` bytes at the cursor, first byte most significant, zero-extended.
    int32_t GetValue(int width);
};

// The CRC of a whole frame: the slave address, then `size` bytes of PDU.
uint16_t FrameCrc(uint8_t address, const uint8_t* pdu, size_t size);

} // namespace dravik
