#include "WireFloor.h"

#include "protocol/AttemptBound.h"
#include "protocol/ModbusPdu.h"
#include "protocol/RegisterMap.h"

namespace dravik::bench {
namespace {

constexpr double BitsPerByte = 10; // start, eight data bits, stop
constexpr double ByteMs = BitsPerByte * 1000 / LineBaud;
constexpr int ReplyTimeoutMs = 500;
constexpr int Attempts = 5;
constexpr int RetryPauseMs = 100;
constexpr int Exchanges = 3;
constexpr uint8_t FunctionRead = 0x03;
constexpr uint8_t FunctionWrite = 0x10;

// Address, function, start, count and CRC; a write adds its byte count and the values.
constexpr int ReadRequestBytes = 8;
constexpr int WriteRequestBytes = 9;
// Address, function, byte count and CRC around the values; a write's answer is as long as a
// read request.
constexpr int ReadAnswerBytes = 5;
constexpr int WriteAnswerBytes = 8;

int ReadBytes(int registers) {
    return ReadRequestBytes + ReadAnswerBytes + 2 * registers;
}

int WriteBytes(int registers) {
    return WriteRequestBytes + 2 * registers + WriteAnswerBytes;
}

std::string Milliseconds(double ms) {
    return std::to_string(static_cast<int>(ms + 0.5)) + " ms";
}

TModbusPdu ReadPdu(int registers) {
    TModbusPdu pdu;
    pdu.PutValue(FunctionRead, 1);
    pdu.PutValue(0, 2);
    pdu.PutValue(registers, 2);
    return pdu;
}

TModbusPdu WritePdu(int registers) {
    TModbusPdu pdu;
    pdu.PutValue(FunctionWrite, 1);
    pdu.PutValue(0, 2);
    pdu.PutValue(registers, 2);
    pdu.PutValue(2 * registers, 1);
    for (int i = 0; i < registers; ++i) {
        pdu.PutValue(0, 2);
    }
    return pdu;
}

// Five attempts at their bound, each after its request has gone out, four pauses between.
double WorstExchange(const TModbusPdu& request, int requestBytes) {
    const double attempt = AttemptBound(request, ReplyTimeoutMs) + requestBytes * ByteMs;
    return Attempts * attempt + (Attempts - 1) * RetryPauseMs;
}

std::string Times(int count, int ms) {
    return std::to_string(count) + " × " + std::to_string(ms);
}

} // namespace

TFloor ReadFloor() {
    const int bytes = ReadBytes(1) + ReadBytes(ThresholdCount) + ReadBytes(ScriptRegisterCount);
    return {bytes * ByteMs + Exchanges * TurnaroundMs,
            std::to_string(bytes) + " bytes + " + Times(Exchanges, TurnaroundMs) + " ms"};
}

TFloor WriteFloor(const std::vector<int>& writtenRegisters) {
    const TFloor read = ReadFloor();
    int bytes = 0;
    for (const int registers : writtenRegisters) {
        bytes += WriteBytes(registers);
    }
    const int writes = static_cast<int>(writtenRegisters.size());
    return {2 * read.Ms + bytes * ByteMs + writes * (TurnaroundMs + ReplyTimeoutMs),
            "2 reads of " + Milliseconds(read.Ms) + " + " + std::to_string(bytes) + " bytes + " +
                Times(writes, TurnaroundMs) + " + " + Times(writes, ReplyTimeoutMs) + " ms"};
}

TFloor SilentFloor() {
    return {static_cast<double>(Attempts * ReplyTimeoutMs + (Attempts - 1) * RetryPauseMs),
            Times(Attempts, ReplyTimeoutMs) + " + " + Times(Attempts - 1, RetryPauseMs) + " ms"};
}

TFloor WorstRead() {
    double ms = 0;
    for (const int registers : {1, ThresholdCount, ScriptRegisterCount}) {
        ms += WorstExchange(ReadPdu(registers), ReadRequestBytes);
    }
    return {ms, "3 reads × (5 bounds + 4 × 100 ms + 5 requests' wire time)"};
}

TFloor WorstWrite(const std::vector<int>& writtenRegisters) {
    double ms = 2 * WorstRead().Ms;
    for (const int registers : writtenRegisters) {
        ms += WorstExchange(WritePdu(registers), WriteRequestBytes + 2 * registers) +
              QuietPauseBound(ReplyTimeoutMs);
    }
    return {ms, "6 reads and " + std::to_string(writtenRegisters.size()) +
                    " writes × (5 bounds + 4 × 100 ms + 5 requests' wire time), each write + " +
                    std::to_string(QuietPauseBound(ReplyTimeoutMs)) + " ms of quiet pause"};
}

} // namespace dravik::bench
