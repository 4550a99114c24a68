#include "link/ComPortChannel.h"

#include "base/Clock.h"
#include "base/SystemError.h"
#include "base/Text.h"
#include "link/LineAddress.h"
#include "link/LineErrors.h"
#include "link/LineFactory.h"
#include "link/PortFailure.h"
#include "link/SerialIo.h"

#include <algorithm>
#include <cerrno>

namespace dravik {
namespace {

constexpr const char* PortMessage = "COM%d: %s";
constexpr const char* NetworkPortMessage = "COM%d (%s): %s";
constexpr const char* ReadOperation = "READ";
constexpr const char* WriteOperation = "WRITE";
constexpr const char* StopOperation = "STOP";
constexpr const char* InterruptedText = "Прервано пользователем";
constexpr const char* CutText = "Ещё %s принятых байт не записаны: журнал хранит не больше %d "
                                "байт за обмен";
// The most bytes received that one exchange (from one purge to the next) keeps for the log:
// fifteen longest frames, far more than an echo, an answer and a few late ones; a peer that
// streams would otherwise grow the log line, and the memory that holds it, without end.
constexpr size_t ExchangeLogBytes = 4096;

size_t Size(int32_t count) {
    return static_cast<size_t>(std::max<int32_t>(count, 0));
}

// How the bytes on the wire appear in the log: as hex text.
std::string Transferred(const TWireBytes& wire) {
    return BytesToHex(reinterpret_cast<const uint8_t*>(wire.data()),
                      static_cast<int32_t>(wire.size()));
}

// A request waits no longer than the silence still has to run, so that the late wake-ups of the
// requests before it do not pile up behind the timeout.
int RequestWait(uint32_t quiet, uint32_t timeout) {
    const uint64_t left = quiet <= timeout ? uint64_t{timeout} - quiet + 1 : 1;
    return static_cast<int>(std::min<uint64_t>(left, ReadRequestMs));
}

} // namespace

TComPortChannel::TComPortChannel(TChannelSetup setup)
    : Setup(std::move(setup)), LinkLog(Setup.Port, Setup.KeepLog) {
}

TComPortChannel::~TComPortChannel() {
    ReportCut();
    Close(StopOperation, 0);
    LinkLog.Close();
}

void TComPortChannel::Open() {
    bool open = false;
    {
        std::lock_guard lock(PortLock);
        if (!Line) {
            const int error = OpenLine();
            if (!Line) {
                if (error == ECANCELED) {
                    CheckCancelled();
                }
                const std::string text = FailureText(error);
                CurrentStatus = MakeStatus(-error, text);
                Log(text, lkError, "", true);
            } else {
                CurrentStatus = MakeStatus(0, "");
            }
        }
        open = Line != nullptr;
    }
    if (!open) {
        RaiseFailure();
    }
}

int TComPortChannel::OpenLine() {
    const std::string path = DevicePath();
    if (path.empty()) {
        return ENOENT;
    }
    const std::optional<TLineAddress> address = ParseLineAddress(path);
    if (!address) {
        return LineBadAddress;
    }
    if (address->Kind != TLineKind::Serial) {
        Log(Format(Cp1251("Соединение с %s"), path.c_str()), lkInfo, "", true);
    }
    std::unique_ptr<TLine> line = MakeLine(*address);
    TWireBytes sent;
    TWireBytes received;
    const int error = line->Open(Setup.Dcb, Setup.Cancellation, sent, received);
    if (!sent.empty()) {
        Log("", lkSent, Transferred(sent), false);
    }
    if (!received.empty()) {
        Log("", lkReceived, Transferred(received), false);
    }
    if (error != 0) {
        Refusal = line->RefusalText();
        return error;
    }
    Line = std::move(line);
    Opened = true;
    Log(Format(Cp1251("COM%d подключен"), Setup.Port), lkInfo, "", true);
    if (const std::string description = Line->Description(); !description.empty()) {
        Log(description, lkInfo, "", true);
    }
    return 0;
}

std::string TComPortChannel::FailureText(int error) const {
    const std::string path = DevicePath();
    std::string reason = LineErrorText(error);
    if (error == LineBadAddress) {
        std::string fault;
        ParseLineAddress(path, &fault);
        reason += " (" + fault + ")";
    }
    if (!IsNetworkAddress(path)) {
        return Format(PortMessage, Setup.Port, reason.c_str());
    }
    if (error == LineRefusedByServer && !Refusal.empty()) {
        reason += Cp1251(": «") + Refusal + Cp1251("»");
    }
    return Format(NetworkPortMessage, Setup.Port, path.c_str(), reason.c_str());
}

void TComPortChannel::Close(const std::string& operation, int32_t errorCode) {
    std::string text;
    {
        std::lock_guard lock(PortLock);
        if (Line) {
            Refusal = Line->RefusalText();
        }
        text = FailureText(errorCode);
        if (Line) {
            Line->Close();
            Line.reset();
        }
        CurrentStatus = MakeStatus(-errorCode, text);
    }
    std::string line = Format(Cp1251("COM%d закрыт"), Setup.Port);
    if (errorCode != 0) {
        line += Format(Cp1251("(операция: %s; err: %d - %s)"), operation.c_str(), errorCode,
                       LineErrorText(errorCode).c_str());
    }
    Log(line, lkInfo, "", true);
}

int32_t TComPortChannel::Read(uint8_t* buffer, int32_t count, uint32_t timeout) {
    std::lock_guard lock(PortLock);
    RequireLine();
    Clock& clock = CurrentClock();
    const size_t wanted = Size(count);
    timeout = WithAllowance(timeout);
    size_t got = 0;
    int error = 0;
    uint32_t lastActivity = clock.TickCount();
    bool cancelled = false;
    Wire.clear();
    for (;;) {
        cancelled = Setup.Cancellation != nullptr && Setup.Cancellation->IsCancelled();
        const uint32_t now = clock.TickCount();
        // The limit is looked at before the line: a line that streams always has bytes waiting.
        if (cancelled || LimitLeft(now) == 0) {
            break;
        }
        size_t transferred = 0;
        const int wait = std::min(RequestWait(now - lastActivity, timeout), LimitLeft(now));
        const size_t before = Wire.size();
        error = Line->Read(buffer + got, wanted - got, transferred, Wire, wait);
        KeepForLog(Wire, before);
        if (transferred > 0) {
            lastActivity = clock.TickCount();
        }
        got += transferred;
        // The tick difference is taken unsigned, so the test holds across the counter's wrap.
        const uint32_t after = clock.TickCount();
        if (got == wanted || after - lastActivity > timeout || LimitLeft(after) == 0 ||
            error != 0) {
            break;
        }
    }
    if (error != 0) {
        Close(ReadOperation, error);
    }
    if (!Wire.empty()) {
        Log("", lkReceived, Transferred(Wire), false);
    }
    if (error != 0) {
        ReportCut();
    }
    if (cancelled) {
        CheckCancelled();
    }
    // The bytes that came before the failure are logged, after the closing line. When they are
    // all that was wanted, they are given: the answer counts, and the next call finds the line
    // closed and raises.
    if (error != 0 && got < wanted) {
        RaiseFailure();
    }
    return static_cast<int32_t>(got);
}

void TComPortChannel::Write(const uint8_t* buffer, int32_t count) {
    int error = 0;
    std::string text;
    {
        std::lock_guard lock(PortLock);
        RequireLine();
        Wire.clear();
        error = Line->Write(buffer, Size(count), Wire);
        if (error != 0) {
            Close(WriteOperation, error);
        } else {
            text = Transferred(Wire);
        }
    }
    if (error == 0) {
        Log("", lkSent, text, false);
        return;
    }
    // A write cut short by the user leaves part of a frame: the line is closed like after any
    // failed write, and the command ends as cancelled.
    if (error == ECANCELED) {
        CheckCancelled();
    }
    RaiseFailure();
}

void TComPortChannel::Drain() {
    int error = 0;
    {
        std::lock_guard lock(PortLock);
        RequireLine();
        error = Line->Drain();
        if (error != 0) {
            Close(WriteOperation, error); // the drain ends the request's write
        }
    }
    if (error == ECANCELED) {
        CheckCancelled();
    }
    if (error != 0) {
        RaiseFailure();
    }
}

void TComPortChannel::LimitReads(uint32_t milliseconds) {
    std::lock_guard lock(PortLock);
    LimitStart = CurrentClock().TickCount();
    LimitSpan = milliseconds == 0 ? 0 : WithAllowance(milliseconds);
}

// A network line's answer comes later than a serial one by the network's share: every reply
// time and read limit of the master grows by it, never its own figures.
uint32_t TComPortChannel::WithAllowance(uint32_t milliseconds) const {
    return Line ? milliseconds + Line->Allowance() : milliseconds;
}

int TComPortChannel::LimitLeft(uint32_t now) const {
    if (LimitSpan == 0) {
        return ReadRequestMs;
    }
    const uint32_t spent = now - LimitStart;
    return spent >= LimitSpan
               ? 0
               : static_cast<int>(std::min<uint32_t>(LimitSpan - spent, ReadRequestMs));
}

void TComPortChannel::CheckCancelled() {
    if (Setup.Cancellation != nullptr && Setup.Cancellation->IsCancelled()) {
        ReportCut();
        Log(Cp1251(InterruptedText), lkInfo, "", true);
        throw TCancelled();
    }
}

// What came and was not taken is read and logged before it is dropped, so that no byte that came
// is dropped unseen and no late answer meets the next request. A failure here is left to the
// next read or write to raise: the purge that ends an exchange does not fail it.
void TComPortChannel::Purge() {
    {
        // Taken although nothing else runs here: the line may not change under the discard.
        std::lock_guard lock(PortLock);
        if (Line) {
            TWireBytes sent;
            TWireBytes received;
            Line->Discard(sent, received);
            KeepForLog(received, 0);
            if (!received.empty()) {
                Log("", lkReceived, Transferred(received), false);
            }
            if (!sent.empty()) {
                Log("", lkSent, Transferred(sent), false);
            }
        }
        ReportCut();
        LoggedBytes = 0; // the next exchange begins
    }
    FlushLog();
}

// Bytes received beyond the exchange's share of the log are counted, not kept.
void TComPortChannel::KeepForLog(TWireBytes& bytes, size_t from) {
    const size_t came = bytes.size() - from;
    const size_t kept = std::min(came, ExchangeLogBytes - std::min(LoggedBytes, ExchangeLogBytes));
    bytes.resize(from + kept);
    LoggedBytes += kept;
    CutBytes += came - kept;
}

// The log says where bytes were left out of it and how many, on a line of its own.
void TComPortChannel::ReportCut() {
    if (CutBytes == 0) {
        return;
    }
    const std::string cut = std::to_string(CutBytes);
    Log(Format(Cp1251(CutText), cut.c_str(), static_cast<int>(ExchangeLogBytes)), lkInfo, "", true);
    CutBytes = 0;
}

void TComPortChannel::RaiseFailure() const {
    // A recorded system error is a port failure; the all-zero status before any open is not.
    if (CurrentStatus.Code != 0) {
        throw TPortFailure(CurrentStatus.Message, Setup.Port, DevicePath(), -CurrentStatus.Code,
                           Opened);
    }
    Raise(CurrentStatus.Message);
}

void TComPortChannel::RequireLine() const {
    if (!Line) {
        RaiseFailure();
    }
}

void TComPortChannel::Log(const std::string& text, LogEntryKind kind, const std::string& data,
                          bool flush) {
    LinkLog.Log(text, kind, data, flush);
}

void TComPortChannel::FlushLog() {
    LinkLog.Flush();
}

const TOperationStatus& TComPortChannel::Status() const {
    return CurrentStatus;
}

std::string TComPortChannel::DevicePath() const {
    return Setup.Resolver ? Setup.Resolver(Setup.Port) : std::string();
}

int32_t TComPortChannel::PortNumber() const {
    return Setup.Port;
}

} // namespace dravik
