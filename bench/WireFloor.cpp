/*
 * Gives lower bounds for how long controller commands take on the serial line. A floor has two
 * costs. Wire is the bytes sent at LineBaud plus a turnaround before each answer. Waits is the
 * reply timeouts, attempt bounds and pauses the program must sit through. Each cost carries its
 * milliseconds and a text of its parts. The plain floors count requests and answers. The
 * worst-case floors instead repeat each exchange's request over every attempt through
 * AddWorstExchange. Described formats a cost for the result table.
 */
#include "WireFloor.h"

#include "ResultTable.h"
#include "protocol/AttemptBound.h"
#include "protocol/ModbusPdu.h"
#include "protocol/RegisterMap.h"

namespace dravik::bench {
namespace {

constexpr double BitsPerByte = 10; // start, eight data bits, stop
// Ten bits a byte, so one byte lasts 10 000 / LineBaud milliseconds.
constexpr double ByteMs = BitsPerByte * 1000 / LineBaud;
constexpr int ReplyTimeoutMs = 500;
constexpr int Attempts = 5;
constexpr int RetryPauseMs = 100;
constexpr int Exchanges = 3;
constexpr uint8_t FunctionRead = 0x03;
constexpr uint8_t FunctionWrite = 0x10;

// Address, function, start, count and CRC; a write adds its byte count and the values.
constexpr int ReadRequestBytes = 8;
// The read request's 8 bytes plus the write's byte count; the values are added per register.
constexpr int WriteRequestBytes = 9;
// Address, function, byte count and CRC around the values; a write's answer is as long as a
// read request.
constexpr int ReadAnswerBytes = 5;
// The answer to a write echoes address, function, start and count with its CRC, hence the same 8
// bytes as a read request.
constexpr int WriteAnswerBytes = 8;
// Function 6 sends address, function, register, value and CRC; the refusal is address,
// function, code and CRC.
constexpr int SingleWriteRequestBytes = 8;
constexpr int ExceptionAnswerBytes = 5;

// For example, one register: 8 + 5 + 2 = 15 bytes.
int ReadBytes(int registers) {
    return ReadRequestBytes + ReadAnswerBytes + 2 * registers;
}

// For example, three registers: 9 + 6 + 8 = 23 bytes.
int WriteBytes(int registers) {
    return WriteRequestBytes + 2 * registers + WriteAnswerBytes;
}

// Function, start register 0 and count, with no address or CRC; it is only handed to AttemptBound.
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
    // The byte count, two per register, followed by zero values.
    pdu.PutValue(2 * registers, 1);
    for (int i = 0; i < registers; ++i) {
        pdu.PutValue(0, 2);
    }
    return pdu;
}

std::string Times(int count, int ms) {
    return std::to_string(count) + " × " + std::to_string(ms);
}

// bytes on the wire and a turnaround before each of the exchanges' answers.
TCost OnTheWire(int bytes, int exchanges) {
    // For example, 45 bytes and 3 exchanges cost 45 × ByteMs + 3 × TurnaroundMs.
    return {bytes * ByteMs + exchanges * TurnaroundMs,
            std::to_string(bytes) + " bytes + " + Times(exchanges, TurnaroundMs) + " ms"};
}

// One exchange on the worst mixed line: five requests on the wire, and the program's five
// attempt bounds with four pauses between.
void AddWorstExchange(TFloor& floor, const TModbusPdu& request, int requestBytes) {
    // Only the request is counted, once per attempt; no answer's bytes are added.
    floor.Wire.Ms += Attempts * requestBytes * ByteMs;
    // For example, with a plain 500 ms bound this would be 5 × 500 + 4 × 100 = 2900 ms per
    // exchange.
    floor.Waits.Ms +=
        Attempts * AttemptBound(request, ReplyTimeoutMs) + (Attempts - 1) * RetryPauseMs;
}

TFloor WorstReadAlone() {
    TFloor floor;
    // The same three reads as ReadFloor: one register, the thresholds and the script's registers.
    for (const int registers : {1, ThresholdCount, ScriptRegisterCount}) {
        AddWorstExchange(floor, ReadPdu(registers), ReadRequestBytes);
    }
    return floor;
}

} // namespace

TFloor ReadFloor() {
    // Waits stays empty: a good controller answers at once.
    const int bytes = ReadBytes(1) + ReadBytes(ThresholdCount) + ReadBytes(ScriptRegisterCount);
    return {OnTheWire(bytes, Exchanges), {}};
}

TFloor WriteFloor(const std::vector<int>& writtenRegisters) {
    const TCost read = ReadFloor().Wire;
    int bytes = 0;
    for (const int registers : writtenRegisters) {
        bytes += WriteBytes(registers);
    }
    const int writes = static_cast<int>(writtenRegisters.size());
    const TCost blocks = OnTheWire(bytes, writes);
    // Two full reads around the written blocks, and one reply timeout of quiet pause per write.
    return {{2 * read.Ms + blocks.Ms, "2 reads of " + Milliseconds(read.Ms) + " + " + blocks.Parts},
            {static_cast<double>(writes * ReplyTimeoutMs),
             Times(writes, ReplyTimeoutMs) + " ms quiet pause after each write's answer"}};
}

TFloor SilentFloor() {
    // 5 × 8 = 40 bytes on the wire; waits are 5 × 500 + 4 × 100 = 2900 ms.
    return {{Attempts * ReadRequestBytes * ByteMs,
             std::to_string(Attempts * ReadRequestBytes) + " bytes: 5 requests, no answer"},
            {static_cast<double>(Attempts * ReplyTimeoutMs + (Attempts - 1) * RetryPauseMs),
             Times(Attempts, ReplyTimeoutMs) + " ms reply timeouts + " +
                 Times(Attempts - 1, RetryPauseMs) + " ms pauses between attempts"}};
}

TFloor BabblingFloor() {
    // Each attempt waits its full attempt bound for a one-register read, rather than the bare
    // reply timeout.
    const uint32_t bound = AttemptBound(ReadPdu(1), ReplyTimeoutMs);
    return {{Attempts * ReadRequestBytes * ByteMs,
             std::to_string(Attempts * ReadRequestBytes) + " bytes: 5 requests"},
            {static_cast<double>(Attempts * bound + (Attempts - 1) * RetryPauseMs),
             Times(Attempts, static_cast<int>(bound)) + " ms attempt bounds + " +
                 Times(Attempts - 1, RetryPauseMs) + " ms pauses between attempts"}};
}

TFloor MbpollRestoreFloor(const std::vector<int>& functionSixteenRegisters) {
    const TCost read = ReadFloor().Wire;
    // One function 6 request refused with an exception answer, then each function 16 block, so the
    // exchanges number the blocks plus one.
    int bytes = SingleWriteRequestBytes + ExceptionAnswerBytes;
    for (const int registers : functionSixteenRegisters) {
        bytes += WriteBytes(registers);
    }
    const TCost writes = OnTheWire(bytes, static_cast<int>(functionSixteenRegisters.size()) + 1);
    return {{read.Ms + writes.Ms, "1 read of " + Milliseconds(read.Ms) + " + " + writes.Parts},
            {0, "none"}};
}

TFloor WorstRead() {
    TFloor floor = WorstReadAlone();
    floor.Wire.Parts = "3 exchanges × 5 requests";
    floor.Waits.Parts = "3 exchanges × (5 attempt bounds + 4 × 100 ms pauses)";
    return floor;
}

TFloor WorstWrite(const std::vector<int>& writtenRegisters) {
    const TFloor read = WorstReadAlone();
    // Twice the three worst reads gives the six reads the text names; each write then adds its
    // worst exchange and a quiet pause bound.
    TFloor floor{{2 * read.Wire.Ms, {}}, {2 * read.Waits.Ms, {}}};
    for (const int registers : writtenRegisters) {
        AddWorstExchange(floor, WritePdu(registers), WriteRequestBytes + 2 * registers);
        floor.Waits.Ms += QuietPauseBound(ReplyTimeoutMs);
    }
    const std::string exchanges =
        "6 reads and " + std::to_string(writtenRegisters.size()) + " writes";
    floor.Wire.Parts = exchanges + " × 5 requests";
    floor.Waits.Parts = exchanges + " × (5 attempt bounds + 4 × 100 ms pauses), each write + " +
                        std::to_string(QuietPauseBound(ReplyTimeoutMs)) + " ms of quiet pause";
    return floor;
}

std::string Described(const TCost& cost) {
    return Milliseconds(cost.Ms) + " (" + cost.Parts + ")";
}

} // namespace dravik::bench
