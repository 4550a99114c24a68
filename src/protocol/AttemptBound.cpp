/*
 * Turns a request and its reply timeout into time limits for one attempt, using the wire time of
 * its echo and its longest answer.
 */
#include "protocol/AttemptBound.h"

#include "protocol/Terminal.h"

namespace dravik {
namespace {

constexpr auto LineBaud = static_cast<int32_t>(TTerminal::BaudRate);
constexpr int32_t BitsPerByte = 10; // start, eight data bits, stop
constexpr int32_t MarginTimeouts = 2;

int32_t WireMs(int32_t bytes) {
    // Rounded up, so a partial millisecond still counts: at 19200 baud, 8 bytes give (80000 +
    // 19199) / 19200 = 5 ms, not 4.
    return (bytes * BitsPerByte * 1000 + LineBaud - 1) / LineBaud;
}

// The whole frame of a normal answer to the request (address and CRC included).
int32_t AnswerFrameLength(const TModbusPdu& request) {
    switch (request.Size > 0 ? request.Buffer[0] : 0) {
    case FunctionReadRegisters:
        return 2 * (request.Buffer[3] << 8 | request.Buffer[4]) + ReadAnswerHeaderSize +
               FrameOverhead;
    case FunctionWriteRegisters:
        return WriteAnswerPduSize + FrameOverhead;
    default:
        return UnsizedFrameLength;
    }
}

} // namespace

uint32_t AttemptBound(const TModbusPdu& request, int32_t replyTimeout) {
    const int32_t echo = request.Size + FrameOverhead;
    const int32_t wire = WireMs(echo + AnswerFrameLength(request));
    // With a 1000 ms reply timeout, the bound is 1000 plus the wire time plus 2000.
    return static_cast<uint32_t>(replyTimeout + wire + MarginTimeouts * replyTimeout);
}

uint32_t QuietPauseBound(int32_t replyTimeout) {
    return static_cast<uint32_t>(MarginTimeouts * replyTimeout);
}

} // namespace dravik
