#pragma once

#include "link/Line.h"
#include "link/LineAddress.h"

#include <cstdint>
#include <deque>
#include <netdb.h>
#include <string>

namespace dravik {

// A line over one TCP connection, held from Open to Close. This class keeps what every network
// kind shares: the bounded connection and its measured round trip, TCP_NODELAY, a frame sent in
// one piece, reads that wait in short polls, the reply allowance, the drop of what came late.
// A backend supplies its wire format: how a frame goes out (Encode), how what comes in turns
// into the master's bytes (Decode), and what it says at the start (Negotiate).
class TNetworkLine : public TLine {
public:
    static constexpr uint32_t ConnectBoundMs = 3000; // connecting, a name's look-up included
    static constexpr uint32_t SendBoundMs = 3000;    // a frame that the connection will not take

    explicit TNetworkLine(TLineAddress address);
    ~TNetworkLine() override;
    TNetworkLine(const TNetworkLine&) = delete;
    TNetworkLine& operator=(const TNetworkLine&) = delete;

    int Open(const TDcb& dcb, const TCancellation* cancellation, TWireBytes& sent,
             TWireBytes& received) override;
    void Close() override;
    int Read(uint8_t* buffer, size_t count, size_t& transferred, TWireBytes& wire,
             int waitMs) override;
    int Write(const uint8_t* frame, size_t count, TWireBytes& wire) override;
    int Drain() override { return 0; } // the far end's serial time is in the allowance
    int Discard(TWireBytes& sent, TWireBytes& received) override;
    uint32_t Allowance() const override;
    std::string Description() const override;
    std::string RefusalText() const override;

protected:
    // After the connection is made: what the backend must settle with the far end. 0 or an error.
    virtual int Negotiate(const TDcb&, TWireBytes&, TWireBytes&) { return 0; }
    // The RTU frame as it goes on the wire.
    virtual void Encode(const uint8_t* frame, size_t count, TWireBytes& out) = 0;
    // Bytes from the wire: what is the master's goes to Ready.
    virtual void Decode(const uint8_t* bytes, size_t count) = 0;
    // Said to the far end before each request, with what came late dropped: empty by default.
    virtual void BeforeRequest(TWireBytes&) {}
    // Forgets a frame half received.
    virtual void DropPartial() {}

    // Sends bytes whole within SendBoundMs; ECANCELED on a cancellation.
    int SendWire(const TWireBytes& bytes);
    // Waits at most waitMs for bytes, then reads what is there and decodes it.
    int ReceiveSome(TWireBytes& wire, int waitMs);
    const TCancellation* Cancellation() const { return Cancel; }

    const TLineAddress Address;
    std::deque<uint8_t> Ready; // decoded, not yet handed to the master
    uint32_t RoundTripMs = 0;  // measured while connecting

private:
    int Connect();
    int ConnectTo(const ::addrinfo& candidate, uint32_t start);
    int AwaitConnection(int fd, uint32_t start) const;
    void SetOptions();

    int Handle = -1;
    const TCancellation* Cancel = nullptr;
    uint32_t LastFrameWireMs = 0; // the far end's serial time for the last request
    bool Answered = false;        // the master got bytes: what came before is no refusal
    std::string Heard;            // the first data the connection gave before any answer
};

} // namespace dravik
