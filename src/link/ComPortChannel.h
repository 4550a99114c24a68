#pragma once

#include "base/Cancellation.h"
#include "base/PortResolver.h"
#include "link/Line.h"
#include "link/LineSettings.h"
#include "link/LinkLog.h"
#include "link/OperationStatus.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

namespace dravik {

// What a channel is built from, given once by name ({.Port = 3, .Resolver = ...}). Every field
// has an initializer, so that naming some is not taken for forgetting the rest.
struct TChannelSetup {
    int32_t Port = 1;
    // How the port number becomes a device or a network address; none: no port has one.
    TPortResolver Resolver{};
    TDcb Dcb{}; // the line settings the open puts on the line
    // Looked at on every wake-up of a read, a write or a drain (at most 20 ms apart); none: never
    // cancelled.
    const TCancellation* Cancellation = nullptr;
    bool KeepLog = true; // whether the port keeps its link log "port<N>.log"
};

// One COM port for exclusive use: opens the line that the resolver names for the port number (a
// serial device or a network address, each its own backend behind TLine) with the settings of
// its setup, moves RTU frames with an inactivity timeout, and keeps the port's link log
// "port<N>.log". A network line's allowance is added to every reply time and read limit, so the
// master's times stay those of a serial line. Every call that fails raises where it fails: a
// line error closes the port and raises TPortFailure, which carries the error code and the
// device or address; a transfer on a port that is not open raises what closed it. Status()
// tells what the last operation did, for the user; nobody needs it to learn of a failure.
class TComPortChannel {
public:
    explicit TComPortChannel(TChannelSetup setup);
    virtual ~TComPortChannel();
    TComPortChannel(const TComPortChannel&) = delete;
    TComPortChannel& operator=(const TComPortChannel&) = delete;

    void Open();
    void Close(const std::string& operation, int32_t errorCode);
    // Reads until count bytes came, the line has been silent for timeout milliseconds, or the
    // limit of LimitReads is over; gives how many came, fewer than count when the silence or the
    // limit ended the read. Every byte received is logged (as hex). A line error closes the
    // port; it raises here unless all count bytes came with it, else on the next call.
    int32_t Read(uint8_t* buffer, int32_t count, uint32_t timeout);
    // Hands the whole frame to the line in one piece and logs it (as hex).
    void Write(const uint8_t* buffer, int32_t count);
    // Waits until everything written has left the line; a failure closes the port like a
    // failed write.
    void Drain();
    // Every read from now on ends at the latest milliseconds after this call, until the next
    // call; 0 lifts the limit.
    void LimitReads(uint32_t milliseconds);
    // When the command has been cancelled: logs that the user interrupted it and raises
    // TCancelled. A read that sees the flag stops, logs what came, and raises the same way.
    void CheckCancelled();
    // Reads what has come and not been read (within the line's bound), logs it (as hex) and
    // discards the input queue. It ends an exchange: each logs at most a set number of bytes
    // received, and a line says how many more came.
    void Purge();
    void Log(const std::string& text, LogEntryKind kind, const std::string& data, bool flush);
    void FlushLog();

    const TOperationStatus& Status() const;
    int32_t PortNumber() const;

private:
    // Raises what the status records: the port failure that closed the line, or (before any
    // open) a failure with an empty message.
    [[noreturn]] void RaiseFailure() const;
    void RequireLine() const;       // raises the recorded failure when the port is not open
    int OpenLine();                 // the error code, 0 when the line is open and set up
    std::string DevicePath() const; // what the resolver names for the number, or empty
    std::string FailureText(int error) const; // "COM%d: %s", with the address of a network line
    // How long a read request may still wait under the limit of LimitReads: 0 once it is over.
    int LimitLeft(uint32_t now) const;
    uint32_t WithAllowance(uint32_t milliseconds) const;
    // Leaves in bytes, from from on, what the exchange may still log; counts the rest as cut.
    void KeepForLog(TWireBytes& bytes, size_t from);
    void ReportCut(); // logs how many bytes were left out since it last did, if any

    const TChannelSetup Setup;
    TOperationStatus CurrentStatus;
    std::unique_ptr<TLine> Line; // the open line, or none while the port is closed
    bool Opened = false;         // the line opened once: a later failure lost it
    std::string Refusal;         // what the far end said when it refused us
    uint32_t LimitStart = 0;
    uint32_t LimitSpan = 0;        // 0: reads end by their inactivity timeout only
    std::recursive_mutex PortLock; // always taken before the log's own lock
    // The bytes on the wire of the transfer under way, for the log. Kept from one transfer to the
    // next, under PortLock, so that an exchange reuses its room and allocates only its log texts.
    TWireBytes Wire;
    size_t LoggedBytes = 0; // received and logged since the last purge
    uint64_t CutBytes = 0;  // received and left out of the log, not yet reported
    TLinkLog LinkLog;
};

} // namespace dravik
