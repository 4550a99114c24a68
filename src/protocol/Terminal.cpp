#include "protocol/Terminal.h"

#include "base/Clock.h"
#include "base/Text.h"
#include "link/ModbusTcpLine.h"
#include "link/PortFailure.h"
#include "protocol/AnswerMatch.h"
#include "protocol/AnswerReader.h"
#include "protocol/AttemptBound.h"
#include "protocol/BusyBackOff.h"
#include "protocol/ExceptionAnswer.h"
#include "protocol/ExceptionCodes.h"
#include "protocol/ReplyTimeout.h"

#include <algorithm>
#include <array>
#include <exception>
#include <utility>

namespace dravik {
namespace {

constexpr uint8_t LineByteSize = 8;
constexpr int32_t DefaultReplyTimeout = 500; // ms of silence that ends every read of an answer
constexpr uint32_t RetryPause = 100;         // ms
constexpr uint32_t CancelLookMs = 20;        // how often a pause looks at the cancellation flag

constexpr int32_t StatusSuccess = 0;
constexpr int32_t StatusTimeout = -1;
constexpr int32_t StatusMalformed = -2;

// A controller that answers busy, or that it has taken the request and is still carrying it out,
// asks to be asked again later: the pause before the next attempt grows (BusyBackOff.h).
bool IsBusy(int32_t status) {
    return status == ExceptionBusy || status == ExceptionAcknowledge;
}

// Another attempt may get another outcome: a lost or spoilt answer, a busy controller, a gateway
// whose controller did not answer (the gateway's own timeout, retried as ours is). Any other
// exception answer is the controller's word on the request and is not asked again; a gateway
// without a path to the controller (10) stays without one.
bool IsRetried(int32_t status) {
    return status < 0 || IsBusy(status) || status == GatewayTargetSilent;
}

// After an attempt with this outcome a write may be in the controller: no answer came back to say
// otherwise, or the answer says that it was taken (5) or that the controller failed while
// carrying it out (4).
bool MayHaveLanded(int32_t status) {
    return status < 0 || status == GatewayTargetSilent || status == ExceptionDeviceFailure ||
           status == ExceptionAcknowledge;
}

constexpr int HeaderBytes = 3;      // PDU bytes read before the frame's length is known
constexpr int32_t FunctionByte = 1; // an exchange expects Expected bytes of PDU after it
// The frame around a PDU of Expected bytes after its function byte.
constexpr int32_t ExpectedOverhead = FrameOverhead + FunctionByte;

// The controller's line: 19200 baud, 8 data bits, no parity, one stop bit, binary, and no other
// flag: no parity check, flow control or DTR/RTS.
TDcb ControllerLine() {
    TDcb dcb;
    dcb.BaudRate = TTerminal::BaudRate;
    dcb.Flags = DcbBinary;
    dcb.ByteSize = LineByteSize;
    dcb.Parity = 0;
    dcb.StopBits = 0;
    return dcb;
}

void CheckCount(int32_t count, int32_t most) {
    if (count < 1 || count > most) {
        Raise(Format(Cp1251("Неверное число регистров: %d (допустимо 1..%d)"), count, most));
    }
}

} // namespace

TTerminal::TTerminal(TTerminalOptions options) : Chosen(std::move(options)) {
}

TTerminal::~TTerminal() {
    Disconnect();
}

void TTerminal::Connect() {
    Disconnect();
    Channel = std::make_unique<TComPortChannel>(TChannelSetup{.Port = Chosen.Port,
                                                              .Resolver = Chosen.Resolver,
                                                              .Dcb = ControllerLine(),
                                                              .Cancellation = Chosen.Cancellation});
    OpenRefused = false;
    try {
        Channel->Open();
    } catch (const TPortFailure&) {
        OpenRefused = true;
        throw;
    }
    ReplyTimeout = DefaultReplyTimeout;
}

void TTerminal::Disconnect() {
    // Channel is empty before the old channel closes its port and its log.
    const std::unique_ptr<TComPortChannel> channel = std::move(Channel);
}

void TTerminal::Transact(int32_t expected) {
    if (!IsConnected()) {
        Connect();
    }
    int32_t status = StatusTimeout;
    int32_t busyAnswers = 0;
    bool mayHaveLanded = false;
    LostLine = nullptr;
    for (int attempt = 1; attempt <= Chosen.Attempts; ++attempt) {
        if (attempt > 1) {
            PauseBetweenAttempts(IsBusy(status) ? BusyPause(busyAnswers) : RetryPause);
            Channel->Log(Cp1251("Дубль ") + std::to_string(attempt), lkInfo, "", true);
            ReportAttempt(attempt);
        }
        status = Attempt(expected);
        busyAnswers += IsBusy(status) ? 1 : 0;
        mayHaveLanded = mayHaveLanded || (IsWrite() && MayHaveLanded(status));
        if (!IsRetried(status)) {
            break; // a good answer, or a refusal that another attempt would not change
        }
    }
    Channel->Purge();
    // A line that failed under the last attempt is the cause, not the silence or the stray
    // bytes it left (a device server's banner before it closes is no malformed answer); under
    // an earlier one, the next attempt's write met it. A line lost after a good answer (in a
    // write's quiet pause) leaves the answer good: the next exchange meets the failure, and the
    // block stays acknowledged.
    if (status != StatusSuccess && LostLine) {
        std::rethrow_exception(LostLine);
    }
    if (status == StatusTimeout && EchoAlone) {
        throw TReplyTimeout(true);
    }
    RaiseTransactError(status, mayHaveLanded);
}

bool TTerminal::IsWrite() const {
    return Request.Buffer[0] == FunctionWriteRegisters;
}

void TTerminal::PauseBetweenAttempts(uint32_t pause) {
    if (Chosen.Cancellation == nullptr) {
        CurrentClock().Sleep(pause); // nothing to look at
        return;
    }
    for (uint32_t slept = 0; slept < pause; slept += CancelLookMs) {
        Channel->CheckCancelled();
        CurrentClock().Sleep(std::min(CancelLookMs, pause - slept));
    }
}

int32_t TTerminal::RequestFrame(uint8_t* frame) const {
    const auto size = static_cast<size_t>(Request.Size);
    frame[0] = SlaveAddress;
    std::copy_n(Request.Buffer.data(), size, frame + 1);
    const uint16_t crc = FrameCrc(SlaveAddress, Request.Buffer.data(), size);
    frame[Request.Size + 1] = static_cast<uint8_t>(crc & 0xFF);
    frame[Request.Size + 2] = static_cast<uint8_t>(crc >> 8);
    return Request.Size + FrameOverhead;
}

int32_t TTerminal::Attempt(int32_t expected) {
    EchoAlone = false;
    Channel->CheckCancelled();
    Channel->Purge();
    std::array<uint8_t, TAnswerReader::MaxFrame> sent{};
    const int32_t size = RequestFrame(sent.data());
    // The whole frame in one write: a slave ends a frame after 3.5 characters of silence, and a
    // USB adapter or a device server sends each write on its own.
    Channel->Write(sent.data(), size);
    // The reply timeout, and the bound of the attempt, count from the request's last bit on
    // the wire, not from the moment the driver took it.
    Channel->Drain();
    Channel->LimitReads(AttemptBound(Request, ReplyTimeout));
    TAnswerReader reader(*Channel, static_cast<uint32_t>(ReplyTimeout));
    int32_t status = StatusTimeout;
    try {
        reader.SkipEcho(sent.data(), size);
        status = ReceiveAnswer(reader, expected);
        ReadAfterAnswer(reader, status);
    } catch (const TPortFailure&) {
        // The channel closed the line and logged why: the attempt ends with what it had, as
        // after silence, and Transact raises the failure when no answer came.
        LostLine = std::current_exception();
    }
    EchoAlone = reader.EchoAlone();
    Channel->LimitReads(0);
    return status;
}

void TTerminal::ReadAfterAnswer(TAnswerReader& reader, int32_t status) {
    if (status == StatusSuccess && IsWrite()) {
        // The controller may be storing what it took: nothing goes to it before the line has
        // been quiet for the reply timeout, and whatever comes meanwhile is logged and dropped.
        Channel->LimitReads(QuietPauseBound(ReplyTimeout));
        reader.ReadToSilence();
    } else if (status < 0) {
        // A refused answer is read to its end within the attempt's bound: all of it is logged,
        // and none of it meets the next request.
        reader.ReadToSilence();
    }
}

int32_t TTerminal::ReceiveAnswer(TAnswerReader& reader, int32_t expected) {
    uint8_t first = 0;
    if (reader.Read(&first, 1) < 1) {
        return StatusTimeout;
    }
    if (first != SlaveAddress) {
        return StatusMalformed;
    }
    if (reader.Read(Response.Buffer.data(), HeaderBytes) < HeaderBytes) {
        return StatusTimeout;
    }
    // A length byte too large for the buffer gets no more than fits, so its CRC check fails.
    const int32_t further = std::min(FrameLength(expected) - ExpectedOverhead,
                                     static_cast<int32_t>(PduBufferSize) - HeaderBytes);
    const int32_t received = reader.Read(Response.Buffer.data() + HeaderBytes, further);
    Response.Clear();
    Response.Size = received + 1; // the three header bytes and the rest, less the two CRC bytes

    // An answer of another function, count or start is no answer to this request.
    if (!ResponseCrcMatches() || !AnswerMatches(Request, Response)) {
        return StatusMalformed;
    }
    if ((Response.GetValue(1) & ExceptionBit) != 0) {
        const int32_t code = Response.GetValue(1);
        if (code != 0) {
            return code;
        }
    }
    // A read succeeds only on an answer that carries every register asked for: an exception of
    // code 0 would leave values to be read from stale bytes. A write takes it as done.
    return !IsWrite() && Response.Size < expected + FunctionByte ? StatusMalformed : 0;
}

int32_t TTerminal::FrameLength(int32_t expected) const {
    const uint8_t function = Response.Buffer[0];
    if ((function & ExceptionBit) != 0) {
        return ExceptionPduSize + FrameOverhead;
    }
    if (function == FunctionReportSlaveId) {
        return Response.Buffer[2] + ReadAnswerHeaderSize + ExpectedOverhead; // its length byte
    }
    return expected > 0 ? expected + ExpectedOverhead : UnsizedFrameLength;
}

bool TTerminal::ResponseCrcMatches() const {
    const auto size = static_cast<size_t>(Response.Size);
    const uint16_t crc = FrameCrc(SlaveAddress, Response.Buffer.data(), size);
    const uint16_t sent =
        static_cast<uint16_t>(Response.Buffer[size] | Response.Buffer[size + 1] << 8);
    return crc == sent;
}

void TTerminal::ReadRegisters(int32_t start, int32_t count, uint16_t* values) {
    CheckCount(count, MaxReadCount);
    Request.Clear();
    Request.PutValue(FunctionReadRegisters, 1);
    Request.PutValue(start, 2);
    Request.PutValue(count, 2);
    Transact(2 * count + ReadAnswerHeaderSize - FunctionByte);
    Response.GetValue(1); // the byte count, already matched with count
    for (int32_t i = 0; i < count; ++i) {
        values[i] = static_cast<uint16_t>(Response.GetValue(2));
    }
}

void TTerminal::WriteRegisters(int32_t start, int32_t count, const uint16_t* values) {
    CheckCount(count, MaxWriteCount);
    Request.Clear();
    Request.PutValue(FunctionWriteRegisters, 1);
    Request.PutValue(start, 2);
    Request.PutValue(count, 2);
    Request.PutValue(2 * count, 1);
    for (int32_t i = 0; i < count; ++i) {
        Request.PutValue(values[i], 2);
    }
    // The answer ends at its 8th byte (an exception answer at its 5th); the quiet pause after it
    // takes what a released line or a repeating controller adds.
    Transact(WriteAnswerPduSize - FunctionByte);
}

void TTerminal::RaiseTransactError(int32_t code, bool mayHaveLanded) {
    switch (code) {
    case 0:
        return;
    case StatusMalformed:
        Raise(Cp1251("Неверный формат"));
    case StatusTimeout:
        throw TReplyTimeout();
    default:
        throw TExceptionAnswer(ExceptionMessage(code), code, mayHaveLanded);
    }
}

void TTerminal::BeginBlock(TTransferBlock block) {
    Block = block;
    if (Chosen.Progress) {
        Chosen.Progress({Block, 1});
    }
}

void TTerminal::Log(const std::string& text, LogEntryKind kind) {
    Channel->Log(text, kind, "", true);
}

void TTerminal::LogOutcome(const std::string& text, LogEntryKind kind) {
    if (!IsConnected() || (OpenRefused && kind == lkError)) {
        return;
    }
    size_t from = 0;
    for (size_t end = text.find(LineBreak); end != std::string::npos;
         end = text.find(LineBreak, from)) {
        Log(text.substr(from, end - from), kind);
        from = end + std::string_view(LineBreak).size();
    }
    Log(text.substr(from), kind);
}

void TTerminal::ReportAttempt(int attempt) const {
    if (Chosen.Progress) {
        Chosen.Progress({Block, attempt});
    }
}

} // namespace dravik
