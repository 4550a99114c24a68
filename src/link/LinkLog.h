#pragma once

#include "link/LogFile.h"
#include "link/OperationStatus.h"

#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace dravik {

// The link log "port<N>.log" in the log folder (the current directory unless set): one block per
// channel appended to what the file holds, entries of one kind within 200 ms joined into one line.
// Held with an exclusive lock, so a second writer logs nothing; it never raises and never fails a
// port operation. A block starts on a line of its own even after a line cut short; a file above
// MaxLinkLogBytes is renamed to "port<N>.log.1" (older ones shifted up to KeptOldLinkLogs) before
// a block begins, and when it cannot be, the block says why; the first failed write stops the log
// for the rest of the channel, and the listener hears why. A file it makes is the user's alone.
class TLinkLog {
public:
    TLinkLog(int32_t portNumber, bool withLog); // opens the file and writes the opening entries
    ~TLinkLog();
    TLinkLog(const TLinkLog&) = delete;
    TLinkLog& operator=(const TLinkLog&) = delete;

    void Log(const std::string& text, LogEntryKind kind, const std::string& data, bool flush);
    void Flush();
    // Writes the closing entries and closes the file; afterwards the log does nothing.
    void Close();

private:
    void OpenFile();
    bool WriteAll(const std::string& bytes);
    void Stop(int error);

    std::string FilePath;
    std::string OpenFailure;   // why the file could not be opened, for the listener
    std::string RotationFault; // why a log above its bound was not set aside, for the block

    std::recursive_mutex LogLock;
    TLogFile LogFile;
    bool LogEnabled = false;
    LogEntryKind LastKind = lkPlain;
    LogEntryKind LineKind = lkPlain; // of the pending line, for the listener
    bool LineOpen = false;           // the file's last line has no line end: a line cut short
    std::string PendingLine;
    uint32_t LastAppendTick = 0;
};

// A log file above this size is set aside before the next block: about a year of daily work.
constexpr int64_t MaxLinkLogBytes = int64_t{16} * 1024 * 1024;
// How many logs set aside are kept: "port<N>.log.1" (the newest) to "port<N>.log.4".
constexpr int KeptOldLinkLogs = 4;

// What a listener of the link log hears: a line as it goes to the file, or the news that a
// channel runs without a log.
enum class TLinkLogEvent : uint8_t {
    Line,        // a line written to the file
    Off,         // the channel was made without a log
    Unavailable, // the file could not be opened (held by another program, not a plain file, ...)
    Stopped      // a write failed (a full disk, the file-size limit): the rest goes unlogged
};

struct TLinkLogLine {
    TLinkLogEvent Event = TLinkLogEvent::Line;
    LogEntryKind Kind = lkPlain;
    // Windows-1251: the bytes the file gets, without the "\r\n" that ends them; for Unavailable
    // and Stopped the reason, such as the system's text for the error.
    std::string Text;
    std::string Path; // the log file as it is opened: the log folder and "port<N>.log"
};

using TLinkLogListener = std::function<void(const TLinkLogLine&)>;

// The one listener of the process (an empty one for none): it hears every line of every channel
// when the line is written to the file, so a line joined from several entries comes once, whole,
// and a pending line not before it is complete. It is called on the thread that writes, with the
// log's lock held so that lines come in the file's order: it must hand the line on and return,
// never wait for another thread and never log. Setting it waits for a call under way to end, so
// that nothing the old listener refers to is used afterwards.
void SetLinkLogListener(TLinkLogListener listener);

// The bytes that a line of sent or received data carries, read back from its hexadecimal text;
// nothing for a line of another kind or with other text. line: as the file holds it, without its
// line end.
std::optional<std::vector<uint8_t>> LoggedBytes(const std::string& line);

// The folder where every link log opened afterwards goes; "" is the current directory. Set once at
// start, before any channel opens.
void SetLinkLogFolder(const std::string& folder);

// That folder as given, with a final "/" ("" for the current directory).
std::string LinkLogFolder();

} // namespace dravik
