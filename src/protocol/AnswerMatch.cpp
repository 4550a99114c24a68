/*
 * Decides whether a PDU can answer a request. An exception answer to the request's function needs
 * only the exception size. A read answer must carry twice the asked register count in data bytes.
 * A write answer must repeat the request's bytes after the function code.
 */
#include "protocol/AnswerMatch.h"

#include <algorithm>

namespace dravik {
namespace {

int32_t Word(const TModbusPdu& pdu, size_t at) {
    return pdu.Buffer[at] << 8 | pdu.Buffer[at + 1];
}

bool ReadAnswerMatches(const TModbusPdu& request, const TModbusPdu& answer) {
    // The register count sits big-endian at request bytes 3 and 4, so asking for 10 registers
    // wants a byte count of 20 and a size of 20 plus the header.
    const int32_t dataBytes = 2 * Word(request, 3);
    return answer.Size == dataBytes + ReadAnswerHeaderSize && answer.Buffer[1] == dataBytes;
}

bool WriteAnswerMatches(const TModbusPdu& request, const TModbusPdu& answer) {
    return answer.Size == WriteAnswerPduSize &&
           std::equal(request.Buffer.begin() + 1, request.Buffer.begin() + WriteAnswerPduSize,
                      answer.Buffer.begin() + 1);
}

} // namespace

bool AnswerMatches(const TModbusPdu& request, const TModbusPdu& answer) {
    if (request.Size < WriteAnswerPduSize || answer.Size < 1) {
        return false;
    }
    const uint8_t function = request.Buffer[0];
    const uint8_t answered = answer.Buffer[0];
    if (answered == (function | ExceptionBit)) {
        return answer.Size == ExceptionPduSize;
    }
    if (answered != function) {
        return false;
    }
    switch (function) {
    case FunctionReadRegisters:
        return ReadAnswerMatches(request, answer);
    case FunctionWriteRegisters:
        return WriteAnswerMatches(request, answer);
    default:
        return true; // no other function is ever asked
    }
}

} // namespace dravik
