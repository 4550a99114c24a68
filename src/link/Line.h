#pragma once

#include "base/Cancellation.h"
#include "link/LineSettings.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace dravik {

// The bytes one call moved on the wire, as the link log shows them: for a serial device the
// frame itself, for a network line what went over the connection (telnet escapes and
// negotiation, the Modbus TCP header).
using TWireBytes = std::string;

// The most a discard reads of what came before it drops the rest: four longest frames, and far
// more than a controller's late answers; a peer that streams cannot hold the discard.
constexpr size_t DiscardReadBytes = 1024;

// One way to the controller, a backend per kind: a serial device, or a network connection to
// a device server or a gateway. The channel moves RTU frames through it and never learns which
// backend it has; each backend turns the frames into its own wire format and back. Every call
// gives 0 or an error code: a system errno, or one of LineErrors.h.
class TLine {
public:
    virtual ~TLine() = default;

    // Opens the way to the controller and gives it the line settings of dcb. The cancellation,
    // when there is one, ends this and every later wait of the line (ECANCELED). sent and received
    // get what a network line exchanged to set itself up.
    virtual int Open(const TDcb& dcb, const TCancellation* cancellation, TWireBytes& sent,
                     TWireBytes& received) = 0;
    // Lets the line go; the line may be opened again.
    virtual void Close() = 0;
    // One read request: returns when bytes are there, or after waitMs (at most ReadRequestMs)
    // with none. transferred counts what the master gets in buffer; wire gets what came.
    virtual int Read(uint8_t* buffer, size_t count, size_t& transferred, TWireBytes& wire,
                     int waitMs) = 0;
    // The whole RTU frame (address, PDU, CRC) in one piece, within a bound; wire gets what went
    // out.
    virtual int Write(const uint8_t* frame, size_t count, TWireBytes& wire) = 0;
    // Returns when what was written has left this end, within a bound.
    virtual int Drain() = 0;
    // Reads without waiting what has come and was not taken (into received, to be logged, at
    // most DiscardReadBytes), and drops it with anything the line still holds for the master:
    // nothing late meets the next request. A line that asks its far end to purge too puts that
    // request into sent.
    virtual int Discard(TWireBytes& sent, TWireBytes& received) = 0;
    // Milliseconds added to every reply time: the network's share of an answer's delay.
    virtual uint32_t Allowance() const = 0;
    // The line's kind, address and measured delay for the link log's opening lines; empty for
    // a serial device, whose device the log has always left to the port map.
    virtual std::string Description() const = 0;
    // What the far end said when it refused us (a banner), in Windows-1251; empty when nothing.
    virtual std::string RefusalText() const = 0;
};

} // namespace dravik
