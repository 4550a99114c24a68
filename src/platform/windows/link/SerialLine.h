#pragma once

#include "link/Line.h"
#include "link/SerialIo.h"

#include <optional>
#include <string>
#include <windows.h>

namespace dravik {

// The line as a COM port, through the serial seam: opened overlapped and shared with no one, set
// to the line settings, and put back as found when it is let go. Every transfer is overlapped and
// waited for in slices of at most ReadRequestMs, so that a bound or a cancellation ends it; a read
// is ended by the driver's own timeouts, set for the wait it is given.
class TSerialLine : public TLine {
public:
    explicit TSerialLine(std::string path);
    ~TSerialLine() override;
    TSerialLine(const TSerialLine&) = delete;
    TSerialLine& operator=(const TSerialLine&) = delete;

    int Open(const TDcb& dcb, const TCancellation* cancellation, TWireBytes& sent,
             TWireBytes& received) override;
    void Close() override;
    int Read(uint8_t* buffer, size_t count, size_t& transferred, TWireBytes& wire,
             int waitMs) override;
    int Write(const uint8_t* frame, size_t count, TWireBytes& wire) override;
    int Drain() override;
    int Discard(TWireBytes& sent, TWireBytes& received) override;
    uint32_t Allowance() const override { return 0; }
    std::string Description() const override { return {}; }
    std::string RefusalText() const override { return {}; }

private:
    int Configure(const TDcb& dcb);
    // The record of one overlapped transfer, signalling the line's event when it ends.
    OVERLAPPED Pending() const;
    // Gives the driver the read timeouts of a read that waits waitMs, unless it has them.
    int SetReadWait(uint32_t waitMs);

    std::string Path;
    HANDLE Port = INVALID_HANDLE_VALUE;
    HANDLE Event = nullptr;        // signalled when the transfer under way ends
    TSendLimit SendLimit;          // the line's speed and the command's cancellation, from the open
    std::optional<DCB> SavedState; // the port's settings and timeouts as the open found them
    std::optional<COMMTIMEOUTS> SavedTimeouts;
    std::optional<uint32_t> ReadWait; // the wait the driver's read timeouts are set for
};

} // namespace dravik
