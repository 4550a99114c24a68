// A device server that says anything during RFC 2217's negotiation and after it: the line opens
// or fails with a code of its own within the negotiation's bound, never hands the master more
// bytes than came, and every later write, read and discard ends.
//
// Input: one byte (bits 0-3: the bytes per receive, 0 for as many as the line asks; bit 7: the
// far end closes once it has said everything, else it falls silent), then what it says.
#include "ServingPeer.h"
#include "link/LineErrors.h"
#include "link/LineSettings.h"
#include "link/Rfc2217Line.h"
#include "link/SerialIo.h"

#include <cstdlib>

using namespace dravik;
using fuzz::TServedLine;
using fuzz::TServingPeer;

namespace {

constexpr uint8_t PieceMask = 0x0F;
constexpr uint8_t ClosesBit = 0x80;
constexpr uint32_t LineBaud = 19200;
constexpr uint8_t LineByteSize = 8;
// A read of an answer's request: its CRC holds 0xFF, which goes out doubled.
constexpr uint8_t Request[] = {0x20, 0x03, 0x00, 0xFF, 0x00, 0x01, 0xFF, 0x71};
constexpr size_t MostReads = 64;

void Expect(bool condition) {
    if (!condition) {
        std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) {
        return 0;
    }
    TServingPeer peer(data + 1, size - 1, data[0] & PieceMask, (data[0] & ClosesBit) != 0);
    TServedLine served("rfc2217://gw.example:4001", peer);
    TLine& line = served.Line();
    TDcb dcb;
    dcb.BaudRate = LineBaud;
    dcb.ByteSize = LineByteSize;
    TWireBytes sent;
    TWireBytes received;
    const int opened = line.Open(dcb, nullptr, sent, received);
    // Negotiation has its bound, and only the line's own codes end it.
    Expect(peer.TickCount() <= TRfc2217Line::NegotiationBaseMs + ReadRequestMs);
    Expect(opened == 0 || IsLineError(opened));
    Expect(peer.Sent.rfind("\xFF\xFB\x2C", 0) == 0); // it offered the port control first
    if (opened != 0) {
        return 0;
    }
    TWireBytes wire;
    Expect(line.Write(Request, sizeof Request, wire) == 0);
    Expect(wire.find("\xFF\xFF", 0) != TWireBytes::npos);
    size_t handed = 0;
    int error = 0;
    for (size_t i = 0; i < MostReads && error == 0; ++i) {
        uint8_t buffer[64];
        size_t transferred = 0;
        error = line.Read(buffer, sizeof buffer, transferred, received, ReadRequestMs);
        handed += transferred;
    }
    Expect(handed <= size); // telnet only ever takes bytes away
    sent.clear();
    line.Discard(sent, received);
    line.Close();
    return 0;
}
