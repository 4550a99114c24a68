#pragma once

#include "link/Line.h"
#include "platform/posix/link/SerialIo.h"

#include <optional>
#include <string>
#include <termios.h>

namespace dravik {

// The line as a local serial device, through the serial seam: opened for exclusive use, set to
// the line settings and put back as found when it is let go.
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
    std::string Path;
    int Handle = -1;
    TSendLimit SendLimit; // the line's speed and the command's cancellation, from the open
    std::optional<termios> SavedSettings; // the terminal's settings as the open found them
};

} // namespace dravik
