#include "protocol/AnswerReader.h"

#include <algorithm>

namespace dravik {

TAnswerReader::TAnswerReader(TComPortChannel& channel, uint32_t timeout)
    : Channel(channel), Timeout(timeout) {
}

bool TAnswerReader::SkipEcho(const uint8_t* sent, int32_t size) {
    KeptCount = 0;
    KeptTaken = 0;
    EchoSkipped = false;
    size = std::min(size, MaxFrame);
    // Byte by byte, so that a real answer that only begins like the request is never read past
    // its end while the copy is still being waited for.
    while (KeptCount < size) {
        uint8_t& byte = Kept[static_cast<size_t>(KeptCount)];
        if (FromChannel(&byte, 1) == 0) {
            return false;
        }
        ++KeptCount;
        if (byte != sent[KeptCount - 1]) {
            return false;
        }
    }
    KeptCount = 0;
    EchoSkipped = true;
    return true;
}

int32_t TAnswerReader::Read(uint8_t* into, int32_t count) {
    const int32_t fromKept = std::min(count, KeptCount - KeptTaken);
    std::copy_n(Kept.begin() + KeptTaken, fromKept, into);
    KeptTaken += fromKept;
    AnswerBytes += fromKept;
    if (fromKept == count || Silent) {
        return fromKept;
    }
    const int32_t more = FromChannel(into + fromKept, count - fromKept);
    AnswerBytes += more;
    return fromKept + more;
}

// Byte by byte, so that each is logged as it comes, on the line of the answer it follows, and
// not only when the silence is over.
void TAnswerReader::ReadToSilence() {
    uint8_t dropped = 0;
    while (!Silent) {
        FromChannel(&dropped, 1);
    }
}

// Silent until the read gives all it was asked: a read that raises has lost the line, and the
// attempt's echo check (EchoAlone) sees it as silence.
int32_t TAnswerReader::FromChannel(uint8_t* into, int32_t count) {
    Silent = true;
    const int32_t got = Channel.Read(into, count, Timeout);
    Silent = got < count;
    return got;
}

} // namespace dravik
