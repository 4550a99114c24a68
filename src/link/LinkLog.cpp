#include "link/LinkLog.h"

#include "base/Clock.h"
#include "base/FileSystem.h"
#include "base/HomeOwner.h"
#include "base/SystemError.h"
#include "base/Text.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <fcntl.h>
#include <string_view>
#include <sys/file.h>
#include <sys/stat.h>

namespace dravik {
namespace {

constexpr const char* LogFileName = "port%d.log";
constexpr const char* TimeStampPattern = "[%02d.%02d.%02d %02d:%02d:%02d.%03d] ";
constexpr uint32_t JoinWindowMs = 200; // entries of one kind this close form one line
constexpr size_t RuleLength = 30;
// The user's alone, as everything the programs keep in the user's state folder (0700) is: a log
// in the current folder has no such folder around it.
constexpr mode_t LogFileMode = 0600;
// Room for a whole frame in hex behind its time stamp, so that the lines of an exchange reuse one
// buffer instead of allocating their own.
constexpr size_t ReservedLineLength = 1024;
constexpr size_t TimeStampLength = 32;
// Where a line's kind character and its entries stand: behind "[dd.mm.yy hh:nn:ss.zzz]  ".
constexpr size_t KindColumn = 25;
constexpr size_t EntryColumn = KindColumn + 2;
constexpr size_t HexByteWidth = 3; // two digits and a blank, as BytesToHex writes them
constexpr int HexBase = 16;
// Another program may set the file aside between our open and our lock; then the new one is
// opened, a few times at most.
constexpr int OpenAttempts = 3;
const char* const HeldByAnother = "файл занят другой программой";
const char* const NotPlainFile = "это не обычный файл";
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

// Only ever append to a plain file of our own: never follow a link planted under the name, never
// block on a fifo. Read too, for the file's last byte. A file made here goes to the home's owner
// when root makes it in another user's home. -1 with OpenFailure set when it fails.
int TLinkLog::OpenLocked(struct stat& info) {
    FileSystem& files = CurrentFileSystem();
    constexpr int flags = O_RDWR | O_CREAT | O_APPEND | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC;
    int fd = files.Open(FilePath.c_str(), flags | O_EXCL, LogFileMode);
    const bool made = fd >= 0;
    if (!made && errno == EEXIST) {
        fd = files.Open(FilePath.c_str(), flags, LogFileMode);
    }
    if (fd < 0) {
        OpenFailure = SystemText(errno);
        return -1;
    }
    if (const int error = made ? GiveToHomeOwner(fd, Folder()) : 0; error != 0) {
        OpenFailure = SystemText(error);
        files.Unlink(FilePath.c_str()); // root's empty file would shut the user out
    } else if (files.Stat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        OpenFailure = S_ISREG(info.st_mode) ? SystemText(errno) : Cp1251(NotPlainFile);
    } else if (files.Lock(fd, LOCK_EX | LOCK_NB) != 0) {
        OpenFailure = errno == EWOULDBLOCK ? Cp1251(HeldByAnother) : SystemText(errno);
    } else {
        return fd;
    }
    files.Close(fd);
    return -1;
}

std::string TLinkLog::Folder() const {
    return FilePath.substr(0, FilePath.rfind('/') + 1);
}

std::string TLinkLog::NameOf(const std::string& path) const {
    return path.substr(Folder().size());
}

std::string TLinkLog::OldLogName(int generation) const {
    return FilePath + '.' + std::to_string(generation);
}

// Whether the locked file still has the log's name: another program's rotation may have renamed
// it between our open and our lock.
bool TLinkLog::IsStillNamed(const struct stat& info) {
    struct stat named {};
    return CurrentFileSystem().StatLinkPath(FilePath.c_str(), &named) == 0 &&
           named.st_dev == info.st_dev && named.st_ino == info.st_ino;
}

// Shifts "port<N>.log.1".. up by one, the oldest overwritten, and sets the log aside as ".1".
// Called with the log locked, so two programs never rotate at once. Only plain files are
// shifted: with a folder under an old name nothing is, since it could be neither moved onto nor
// moved and the shifts below it would overwrite a generation. That, or a rename that fails, stops
// the shifts there (none overwrites a generation), the log goes on growing and RotationFault
// says why, by the files' names.
bool TLinkLog::RotateOldLogs() {
    FileSystem& files = CurrentFileSystem();
    for (int k = 1; k <= KeptOldLinkLogs; ++k) {
        struct stat info {};
        if (files.StatLinkPath(OldLogName(k).c_str(), &info) == 0 && !S_ISREG(info.st_mode)) {
            RotationFault = NameOf(OldLogName(k)) + ": " + Cp1251(NotPlainFile);
            return false;
        }
    }
    for (int k = KeptOldLinkLogs - 1; k >= 1; --k) {
        if (files.Rename(OldLogName(k).c_str(), OldLogName(k + 1).c_str()) != 0 &&
            errno != ENOENT) {
            RotationFault = NameOf(OldLogName(k)) + ": " + SystemText(errno);
            return false;
        }
    }
    if (files.Rename(FilePath.c_str(), OldLogName(1).c_str()) != 0) {
        RotationFault = NameOf(FilePath) + ": " + SystemText(errno);
        return false;
    }
    return true;
}

// A file whose last byte is not the end of a line was cut short by a failed write.
bool TLinkLog::EndsInsideLine(int fd, const struct stat& info) {
    FileSystem& files = CurrentFileSystem();
    char last = '\n';
    return info.st_size > 0 && files.Seek(fd, -1, SEEK_END) >= 0 && files.Read(fd, &last, 1) == 1 &&
           last != '\n';
}

// A rotated file stays locked until its successor is, so that no other program takes it for
// the log meanwhile.
void TLinkLog::OpenFile() {
    FileSystem& files = CurrentFileSystem();
    int setAside = -1;
    for (int attempt = 0; attempt < OpenAttempts && LogFile < 0; ++attempt) {
        struct stat info {};
        const int fd = OpenLocked(info);
        if (fd < 0) {
            break;
        }
        if (!IsStillNamed(info)) {
            files.Close(fd);
        } else if (info.st_size > MaxLinkLogBytes && RotateOldLogs()) {
            if (setAside >= 0) {
                files.Close(setAside);
            }
            setAside = fd;
        } else {
            LineOpen = EndsInsideLine(fd, info);
            LogFile = fd;
        }
    }
    if (setAside >= 0) {
        files.Close(setAside);
    }
    if (LogFile < 0 && OpenFailure.empty()) {
        OpenFailure = Cp1251(HeldByAnother); // set aside again and again meanwhile
    }
    LogEnabled = LogFile >= 0;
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
        CurrentFileSystem().Close(LogFile);
        LogFile = -1;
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
    if (const int error = dravik::WriteAll(CurrentFileSystem(), LogFile, bytes); error != 0) {
        Stop(error);
        return false;
    }
    LineOpen = !bytes.empty() && bytes.back() != '\n';
    return true;
}

// The rest of the channel goes unlogged; the link goes on.
void TLinkLog::Stop(int error) {
    LogEnabled = false;
    CurrentFileSystem().Close(LogFile);
    LogFile = -1;
    PendingLine.clear();
    Tell(TLinkLogEvent::Stopped, lkError, SystemText(error), FilePath);
}

} // namespace dravik
