#include "link/ComPortChannel.h"

#include "base/Clock.h"
#include "base/FileSystem.h"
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

size_t Size(int32_t count) {
    return static_cast<size_t>(std::max<int32_t>(count, 0));
}

// How the bytes on the wire appear in the log: as hex text, or as they are.
std::string Transferred(const TWireBytes& wire, bool hex) {
    if (hex) {
        return BytesToHex(reinterpret_cast<const uint8_t*>(wire.data()),
                          static_cast<int32_t>(wire.size()));
    }
    return wire;
}

// A request waits no longer than the silence still has to run, so that the late wake-ups of the
// requests before it do not pile up behind the timeout.
int RequestWait(uint32_t quiet, uint32_t timeout) {
    const uint64_t left = quiet <= timeout ? uint64_t{timeout} - quiet + 1 : 1;
    return static_cast<int>(std::min<uint64_t>(left, ReadRequestMs));
}

} // namespace

TComPortChannel::TComPortChannel(int32_t portNumber, bool withLog, TPortResolver resolver)
    : Number(portNumber), Resolver(std::move(resolver)), LinkLog(portNumber, withLog) {
}

TComPortChannel::~TComPortChannel() {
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
    Check(open);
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
    const int error = line->Open(Dcb, Cancellation, sent, received);
    if (!sent.empty()) {
        Log("", lkSent, Transferred(sent, true), false);
    }
    if (!received.empty()) {
        Log("", lkReceived, Transferred(received, true), false);
    }
    if (error != 0) {
        Refusal = line->RefusalText();
        return error;
    }
    Line = std::move(line);
    Opened = true;
    Log(Format(Cp1251("COM%d подключен"), Number), lkInfo, "", true);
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
        return Format(PortMessage, Number, reason.c_str());
    }
    if (error == LineRefusedByServer && !Refusal.empty()) {
        reason += Cp1251(": «") + Refusal + Cp1251("»");
    }
    return Format(NetworkPortMessage, Number, path.c_str(), reason.c_str());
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
    std::string line = Format(Cp1251("COM%d закрыт"), Number);
    if (errorCode != 0) {
        line += Format(Cp1251("(операция: %s; err: %d - %s)"), operation.c_str(), errorCode,
                       LineErrorText(errorCode).c_str());
    }
    Log(line, lkInfo, "", true);
}

bool TComPortChannel::Read(uint8_t* buffer, int32_t count, int32_t& received, uint32_t timeout,
                           bool hex) {
    Check(CurrentStatus.Success);
    std::lock_guard lock(PortLock);
    Clock& clock = CurrentClock();
    const size_t wanted = Size(count);
    timeout = WithAllowance(timeout);
    size_t got = 0;
    int error = 0;
    uint32_t lastActivity = clock.TickCount();
    bool cancelled = false;
    Wire.clear();
    received = 0;
    for (;;) {
        cancelled = Cancellation != nullptr && Cancellation->IsCancelled();
        if (cancelled) {
            break;
        }
        size_t transferred = 0;
        const uint32_t now = clock.TickCount();
        const int wait = std::min(RequestWait(now - lastActivity, timeout), LimitLeft(now));
        error = Line->Read(buffer + got, wanted - got, transferred, Wire, wait);
        if (transferred > 0) {
            lastActivity = clock.TickCount();
        }
        got += transferred;
        received = static_cast<int32_t>(got);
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
        Log("", lkReceived, Transferred(Wire, hex), false);
    }
    if (cancelled) {
        CheckCancelled();
    }
    return received == count;
}

bool TComPortChannel::Write(const uint8_t* buffer, int32_t count, bool hex) {
    Check(CurrentStatus.Success);
    bool written = false;
    std::string text;
    {
        std::lock_guard lock(PortLock);
        Wire.clear();
        const int error = Line->Write(buffer, Size(count), Wire);
        if (error != 0) {
            Close(WriteOperation, error);
        }
        written = error == 0;
        if (written) {
            text = Transferred(Wire, hex);
        }
    }
    if (written) {
        Log("", lkSent, text, false);
    }
    return written;
}

void TComPortChannel::Drain() {
    Check(CurrentStatus.Success);
    std::lock_guard lock(PortLock);
    const int error = Line->Drain();
    if (error != 0) {
        Close(WriteOperation, error); // the drain ends the request's write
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
    if (Cancellation != nullptr && Cancellation->IsCancelled()) {
        Log(Cp1251(InterruptedText), lkInfo, "", true);
        throw TCancelled();
    }
}

// What came and was not taken is read and logged before it is dropped, so that no byte that came
// is dropped unseen and no late answer meets the next request. A failure here is left to the
// next read or write to report.
void TComPortChannel::Purge() {
    {
        // Taken although nothing else runs here: the line may not change under the discard.
        std::lock_guard lock(PortLock);
        if (Line) {
            TWireBytes sent;
            TWireBytes received;
            Line->Discard(sent, received);
            if (!received.empty()) {
                Log("", lkReceived, Transferred(received, true), false);
            }
            if (!sent.empty()) {
                Log("", lkSent, Transferred(sent, true), false);
            }
        }
    }
    FlushLog();
}

void TComPortChannel::Check(bool condition) {
    if (condition) {
        return;
    }
    // A recorded system error is a port failure; the all-zero status before any open is not.
    if (CurrentStatus.Code != 0) {
        throw TPortFailure(CurrentStatus.Message, Number, DevicePath(), -CurrentStatus.Code,
                           Opened);
    }
    Raise(CurrentStatus.Message);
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
    return Resolver ? Resolver(Number) : std::string();
}

int32_t TComPortChannel::PortNumber() const {
    return Number;
}

} // namespace dravik
