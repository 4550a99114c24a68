// A device server that says anything and closes: what the line quotes as its refusal is
// printable text, no longer than a banner, and is there exactly when the line calls the close a
// refusal; anything a device could send as an answer (a control character among it) is never
// quoted.
//
// Input: one byte (bits 0-3: the bytes per receive, 0 for as many as the line asks), then what
// the server says before it closes.
#include "ServingPeer.h"
#include "link/LineErrors.h"
#include "link/LineSettings.h"
#include "link/SerialIo.h"

#include <algorithm>
#include <cstdlib>

using namespace dravik;
using fuzz::TServedLine;
using fuzz::TServingPeer;

namespace {

constexpr uint8_t PieceMask = 0x0F;
constexpr uint8_t Request[] = {0x20, 0x03, 0x00, 0x20, 0x00, 0x01, 0x83, 0x71};
constexpr size_t LongestQuote = 128;

void Expect(bool condition) {
    if (!condition) {
        std::abort();
    }
}

// What a banner may hold: all but the control characters other than a line's end and a tab.
bool IsText(uint8_t byte) {
    return (byte >= ' ' && byte != 0x7F) || byte == '\r' || byte == '\n' || byte == '\t';
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) {
        return 0;
    }
    TServingPeer peer(data + 1, size - 1, data[0] & PieceMask, true);
    TServedLine served("tcp://gw.example:4001", peer);
    TLine& line = served.Line();
    TWireBytes sent;
    TWireBytes received;
    Expect(line.Open(TDcb(), nullptr, sent, received) == 0);
    TWireBytes wire;
    Expect(line.Write(Request, sizeof Request, wire) == 0);
    int error = 0;
    // Every read takes a piece, hands bytes over or meets the close, which ends the loop.
    for (size_t i = 0; i <= 2 * size + 1 && error == 0; ++i) {
        uint8_t buffer[64];
        size_t transferred = 0;
        error = line.Read(buffer, sizeof buffer, transferred, received, ReadRequestMs);
    }
    Expect(error != 0);
    const std::string quote = line.RefusalText();
    Expect(quote.size() <= LongestQuote);
    Expect(std::all_of(quote.begin(), quote.end(), [](char c) { return c >= ' ' && c <= '~'; }));
    Expect((error == LineRefusedByServer) == !quote.empty());
    if (!std::all_of(data + 1, data + size, IsText)) {
        Expect(quote.empty());
    }
    line.Close();
    return 0;
}
