#include "link/LinkLog.h"

#include "base/Clock.h"
#include "base/SystemError.h"
#include "base/Text.h"

#include <algorithm>
#include <atomic>
#include <charconv>
#include <cstdio>
#include <string_view>

namespace dravik {
namespace {

constexpr const char* LogFileName = "port%d.log";
constexpr const char* TimeStampPattern = "[%02d.%02d.%02d %02d:%02d:%02d.%03d] ";
constexpr uint32_t JoinWindowMs = 200; // entries of one kind this close form one line
constexpr size_t RuleLength = 30;
// Room for a whole frame in hex behind its time stamp, so that the lines of an exchange reuse one
// buffer instead of allocating their own.
constexpr size_t ReservedLineLength = 1024;
constexpr size_t TimeStampLength = 32;
// Where a line's kind character and its entries stand: behind "[dd.mm.yy hh:nn:ss.zzz]  ".
constexpr size_t KindColumn = 25;
constexpr size_t EntryColumn = KindColumn + 2;
constexpr size_t HexByteWidth = 3; // two digits and a blank, as BytesToHex writes them
constexpr int HexBase = 16;
const char* const NotSetAside = "Журнал не отложен и растёт дальше: ";

char KindCharacter(LogEntryKind kind) {
    switch (kind) {
    case lkInfo:
        return 'i';
    case lkError:
        return 'e';
    case lkReceived:
        return '>';
    case lkSent:
        return '<';
    default:
        return ' ';
    }
}

// Appends to line in place: a line kept with its capacity starts without allocating.
void AppendLineStart(std::string& line, LogEntryKind kind) {
    const LocalTime now = CurrentClock().Now();
    char stamp[TimeStampLength];
    const int length =
        std::snprintf(stamp, sizeof stamp, TimeStampPattern, now.Day, now.Month, now.Year % 100,
                      now.Hour, now.Minute, now.Second, now.Millisecond);
    line.append(stamp, std::min(static_cast<size_t>(std::max(length, 0)), sizeof stamp - 1));
    line += ' ';
    line += KindCharacter(kind);
    line += ' ';
}

std::string& LogFolderPrefix() {
    static std::string prefix;
    return prefix;
}

// The listener and the lock that keeps it from changing while it is called.
struct TListenerSlot {
    std::mutex Lock;
    TLinkLogListener Listener;
    std::atomic<bool> Set = false; // spares the lock and the copy of a line when none listens
};

TListenerSlot& ListenerSlot() {
    static TListenerSlot slot;
    return slot;
}

void Tell(TLinkLogEvent event, LogEntryKind kind, const std::string& text,
          const std::string& path) {
    TListenerSlot& slot = ListenerSlot();
    if (!slot.Set.load(std::memory_order_acquire)) {
        return;
    }
    const std::lock_guard lock(slot.Lock);
    if (slot.Listener) {
        slot.Listener(TLinkLogLine{event, kind, text, path});
    }
}

} // namespace

void SetLinkLogListener(TLinkLogListener listener) {
    TListenerSlot& slot = ListenerSlot();
    const std::lock_guard lock(slot.Lock);
    slot.Listener = std::move(listener);
    slot.Set.store(static_cast<bool>(slot.Listener), std::memory_order_release);
}

std::optional<std::vector<uint8_t>> LoggedBytes(const std::string& line) {
    if (line.size() < EntryColumn || (line[KindColumn] != KindCharacter(lkSent) &&
                                      line[KindColumn] != KindCharacter(lkReceived))) {
        return std::nullopt;
    }
    const std::string_view hex = std::string_view(line).substr(EntryColumn);
    if (hex.size() % HexByteWidth != 0) {
        return std::nullopt;
    }
    std::vector<uint8_t> bytes;
    bytes.reserve(hex.size() / HexByteWidth);
    for (size_t at = 0; at < hex.size(); at += HexByteWidth) {
        uint8_t byte = 0;
        const char* digits = hex.data() + at;
        const auto [end, error] = std::from_chars(digits, digits + 2, byte, HexBase);
        if (error != std::errc() || end != digits + 2 || hex[at + 2] != ' ') {
            return std::nullopt;
        }
        bytes.push_back(byte);
    }
    return bytes;
}

std::string LinkLogFolder() {
    return LogFolderPrefix();
}

void SetLinkLogFolder(const std::string& folder) {
    LogFolderPrefix() = folder.empty() || folder.ends_with('/') ? folder : folder + '/';
}

TLinkLog::TLinkLog(int32_t portNumber, bool withLog)
    : FilePath(LogFolderPrefix() + Format(LogFileName, portNumber)) {
    if (!withLog) {
        Tell(TLinkLogEvent::Off, lkPlain, "", FilePath);
        return;
    }
    OpenFile();
    if (!LogEnabled) {
        Tell(TLinkLogEvent::Unavailable, lkPlain, OpenFailure, FilePath);
        return;
    }
    PendingLine.reserve(ReservedLineLength);
    Log(" ", lkInfo, "", true);
    Log(std::string(RuleLength, '='), lkInfo, "", true);
    Log(Cp1251("Начало работы"), lkInfo, "", true);
    if (!RotationFault.empty()) {
        Log(Cp1251(NotSetAside) + RotationFault, lkError, "", true);
    }
}

TLinkLog::~TLinkLog() {
    Close();
}

void TLinkLog::OpenFile() {
    TLogFileOpening opening = LogFile.Open(FilePath);
    OpenFailure = std::move(opening.Failure);
    RotationFault = std::move(opening.RotationFault);
    LineOpen = opening.EndsInsideLine;
    LogEnabled = LogFile.IsOpen();
}

void TLinkLog::Close() {
    std::lock_guard lock(LogLock);
    if (!LogEnabled) {
        return;
    }
    Log(" ", lkInfo, "", true);
    Log(Cp1251("Завершено"), lkInfo, "", true);
    Log(std::string(RuleLength, '*'), lkPlain, "", true);
    if (LogEnabled) { // a failed write has closed it already
        LogEnabled = false;
        LogFile.Close();
    }
}

void TLinkLog::Log(const std::string& text, LogEntryKind kind, const std::string& data,
                   bool flush) {
    std::lock_guard lock(LogLock);
    if (!LogEnabled) {
        return;
    }
    const uint32_t now = CurrentClock().TickCount();
    if (!PendingLine.empty() && (kind != LastKind || now - LastAppendTick > JoinWindowMs)) {
        Flush();
    }
    if (PendingLine.empty()) {
        AppendLineStart(PendingLine, kind);
        LineKind = kind;
    }
    PendingLine += text;
    PendingLine += data;
    if (flush) {
        Flush();
    } else {
        LastKind = kind;
        LastAppendTick = now;
    }
}

// A line cut short before is ended first, so that this one starts on its own.
void TLinkLog::Flush() {
    std::lock_guard lock(LogLock);
    if (!LogEnabled || PendingLine.empty()) {
        return;
    }
    if ((LineOpen && !WriteAll(LineBreak)) || !WriteAll(PendingLine) || !WriteAll(LineBreak)) {
        return;
    }
    Tell(TLinkLogEvent::Line, LineKind, PendingLine, FilePath);
    PendingLine.clear();
}

// Each part is written whole or the log stops: a line with a gap before it would lie.
bool TLinkLog::WriteAll(const std::string& bytes) {
    if (const int error = LogFile.Write(bytes); error != 0) {
        Stop(error);
        return false;
    }
    LineOpen = !bytes.empty() && bytes.back() != '\n';
    return true;
}

// The rest of the channel goes unlogged; the link goes on.
void TLinkLog::Stop(int error) {
    LogEnabled = false;
    LogFile.Close();
    PendingLine.clear();
    Tell(TLinkLogEvent::Stopped, lkError, SystemText(error), FilePath);
}

} // namespace dravik
