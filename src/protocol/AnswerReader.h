#pragma once

#include "link/ComPortChannel.h"

#include <array>
#include <cstdint>

namespace dravik {

// Reads one answer from the channel for the terminal, past the echo that many two-wire
// adapters (and every loopback plug) return of each request: what comes back is compared with
// the frame just sent, a whole copy of it is dropped, and anything else is kept as the start of
// the answer. The channel logs every byte it receives, the echo included.
class TAnswerReader {
public:
    static constexpr int32_t MaxFrame = 260; // the longest request frame, address and CRC included

    TAnswerReader(TComPortChannel& channel, uint32_t timeout);

    // Reads while the bytes equal sent[0..size); true when a whole copy came and was dropped.
    bool SkipEcho(const uint8_t* sent, int32_t size);

    // Like TComPortChannel::Read, gives how many came: the bytes kept by SkipEcho come first.
    // Once the line has been silent for the timeout, nothing more is waited for.
    int32_t Read(uint8_t* into, int32_t count);

    // True when SkipEcho dropped a whole copy of the request and the line then fell silent
    // without a byte of answer: an echoing adapter with nothing behind it.
    bool EchoAlone() const { return EchoSkipped && AnswerBytes == 0 && Silent; }

    // Reads and drops whatever comes until the line has been silent for the timeout, or the
    // channel's read limit ends it: a line that never falls silent ends it at the limit. Every
    // byte is logged by the channel (within an exchange's share of the log); what comes after
    // the limit is the next purge's.
    void ReadToSilence();

private:
    // The channel's read; marks the line silent when fewer than count came, or when the read
    // raised (the channel closed the line).
    int32_t FromChannel(uint8_t* into, int32_t count);

    TComPortChannel& Channel;
    uint32_t Timeout;
    std::array<uint8_t, MaxFrame> Kept{};
    int32_t KeptCount = 0;
    int32_t KeptTaken = 0;
    bool Silent = false;
    bool EchoSkipped = false;
    int32_t AnswerBytes = 0; // handed out by Read
};

} // namespace dravik
