#pragma once

#include "link/Line.h"
#include "link/LineAddress.h"
#include "link/NetworkSocket.h"

#include <cstdint>
#include <deque>
#include <string>

namespace dravik {

// A line over one TCP connection, held from Open to Close. This class keeps what every network
// kind shares: the bounded connection and its measured round trip, TCP_NODELAY, a frame sent in
// one piece, reads that wait in short polls, the reply allowance, the drop of what came late.
// A backend supplies its wire format: how a frame goes out (Encode), how what comes in turns
// into the master's bytes (Decode), and what it says at the start (Negotiate). A connection
// whose exchange did not end in an answer closes with a reset, so that nothing still queued on
// it reaches the far end after the program gave up.
class TNetworkLine : public TLine {
public:
    static constexpr uint32_t ConnectBoundMs = 3000; // connecting, a name's look-up included
    static constexpr uint32_t SendBoundMs = 3000;    // a frame that the connection will not take
    // A late answer looked for this soon after its attempt's last read came within that span;
    // looked for later, when it came is unknown and it measures nothing.
    static constexpr uint32_t LateLookMs = 1000;
    // The longest one wait on the connection lasts: the cancellation is looked at after each.
    static constexpr int WaitSliceMs = NetworkSocket::CancelLookMs;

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
    // Bytes from the wire: what is the master's goes to Ready. 0, or the error that ends the
    // connection (bytes no far end of this kind sends).
    virtual int Decode(const uint8_t* bytes, size_t count) = 0;
    // Said to the far end before each request, with what came late dropped: empty by default.
    virtual void BeforeRequest(TWireBytes&) {}
    // Forgets a frame half received.
    virtual void DropPartial() {}

    // Sends bytes whole within SendBoundMs; ECANCELED on a cancellation.
    int SendWire(const TWireBytes& bytes);
    // Waits at most waitMs for bytes, then reads what is there and decodes it.
    int ReceiveSome(TWireBytes& wire, int waitMs);
    const TCancellation* Cancellation() const { return Cancel; }
    // The network's share of a reply's time: ?timeout=MS or two measured delays, or the delay
    // of a late answer when that is longer.
    uint32_t NetworkAllowanceMs() const;

    const TLineAddress Address;
    std::deque<uint8_t> Ready; // decoded, not yet handed to the master
    uint32_t RoundTripMs = 0;  // measured while connecting

private:
    int Connect();
    int ConnectTo(const TSocketAddress& candidate, uint32_t start);
    int AwaitConnection(TSocketHandle socket, uint32_t start) const;
    void SetOptions();
    int ClosedError(int error) const;
    void NoteLateAnswer(uint32_t now);

    TSocketHandle Handle = NoSocket;
    const TCancellation* Cancel = nullptr;
    uint32_t LastFrameWireMs = 0; // the far end's serial time for the last request
    bool Answered = false;        // bytes came that are no text: a device answered, not a banner
    std::string Heard;            // the first data the connection gave before any answer
    bool Unsettled = false;       // bytes went out that no answer has followed, or it failed
    bool Awaiting = false;        // a request went out and the master has no byte of its answer
    uint32_t SentAt = 0;          // when the last request went out
    uint32_t LastReadAt = 0;      // when the master last read
    uint32_t LateMs = 0;          // the longest a late answer took from its request
};

} // namespace dravik
