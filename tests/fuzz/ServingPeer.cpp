/*
 * A fake network and clock for fuzzing a line. Every socket call succeeds on the one PeerFd
 * handle, and no real socket is touched. Receive hands out the given bytes from Next onward, in
 * pieces no larger than Piece, and then reports either a close or EAGAIN. Send keeps everything in
 * Sent. When a Wait finds nothing ready, Tick advances by the whole timeout, so the line's time
 * bounds run out at once. TServedLine installs the peer as both seams before it builds the line
 * from the address.
 */
#include "ServingPeer.h"

#include "link/LineAddress.h"
#include "link/LineFactory.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace dravik::fuzz {

TServingPeer::TServingPeer(const uint8_t* data, size_t size, size_t piece, bool closesAtEnd)
    : Data(data), Size(size), Piece(piece), ClosesAtEnd(closesAtEnd) {
}

// One address; the line never reads it but to connect, which always succeeds.
int TServingPeer::Resolve(const std::string&, uint16_t, std::vector<TSocketAddress>& found, int,
                          const TCancellation*) {
    found.assign(1, TSocketAddress{});
    return 0;
}

TSocketHandle TServingPeer::Open(const TSocketAddress&) {
    return PeerFd;
}

int TServingPeer::Connect(TSocketHandle, const TSocketAddress&) {
    return 0;
}

int TServingPeer::ConnectResult(TSocketHandle, int& error) {
    error = 0;
    return 0;
}

int TServingPeer::SetOption(TSocketHandle, TSocketOption, int) {
    return 0;
}

// Writing is always possible; reading when bytes are left or the close is still to be seen.
int TServingPeer::Wait(TSocketHandle, unsigned what, int timeoutMs) {
    // Once the bytes are used up, a peer that closes still counts as readable, so the line goes on
    // to see Receive return 0.
    const bool ready =
        (what & WaitWritable) != 0 || ((what & WaitReadable) != 0 && (Next < Size || ClosesAtEnd));
    if (!ready) {
        // The timeout is raised to at least 1, so a string of zero-timeout waits still moves Tick
        // forward.
        Tick += static_cast<uint32_t>(std::max(timeoutMs, 1));
    }
    return ready ? 1 : 0;
}

std::ptrdiff_t TServingPeer::Receive(TSocketHandle, void* data, size_t size) {
    if (Next == Size) {
        if (ClosesAtEnd) {
            return 0;
        }
        errno = EAGAIN;
        return -1;
    }
    // For example, with Size 10, Next 4, Piece 3 and a request for 8, the count is 3. With Piece 0
    // it would be min(8, 6) = 6.
    const size_t count = std::min({size, Size - Next, Piece == 0 ? size : Piece});
    std::memcpy(data, Data + Next, count);
    Next += count;
    return static_cast<std::ptrdiff_t>(count);
}

std::ptrdiff_t TServingPeer::Send(TSocketHandle, const void* data, size_t size) {
    Sent.append(static_cast<const char*>(data), size);
    return static_cast<std::ptrdiff_t>(size);
}

int TServingPeer::QueuedBytes(TSocketHandle, int& count) {
    count = 0; // the far end takes everything at once
    return 0;
}

int TServingPeer::Close(TSocketHandle) {
    return 0;
}

// The members are built in declaration order, so both seams are installed before the body calls
// MakeLine. Served is destroyed first, while the seams are still in place.
TServedLine::TServedLine(const std::string& address, TServingPeer& peer)
    : Network(peer), Time(peer) {
    const auto parsed = ParseLineAddress(address);
    if (!parsed) {
        // An address that does not parse stops the run here, so Served is never left empty.
        std::abort();
    }
    Served = MakeLine(*parsed);
}

} // namespace dravik::fuzz
