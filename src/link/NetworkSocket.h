#pragma once

#include "base/Cancellation.h"
#include "base/ScopedSeam.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace dravik {

// A connection's socket as the system names it (a descriptor, a Winsock SOCKET), opaque above
// the platform folder.
using TSocketHandle = std::intptr_t;
inline constexpr TSocketHandle NoSocket = -1;

// One address a name's look-up gave, in the system's own form: the line only hands it back to
// Open and Connect.
struct TSocketAddress {
    static constexpr size_t MostBytes = 128; // the system's largest socket address
    int Family = 0;
    uint32_t Size = 0;
    std::array<unsigned char, MostBytes> Bytes{};
};

// What a wait looks for.
enum TSocketWait : unsigned { WaitReadable = 1, WaitWritable = 2 };

// What a connection is asked to do, beside sending and receiving.
enum class TSocketOption {
    NoDelay,       // send a frame at once, not joined to later bytes
    KeepAlive,     // probe a connection that has fallen silent
    UserTimeoutMs, // end a connection whose sent bytes stay unacknowledged this long
    ResetOnClose,  // a close drops what is queued and resets the connection
};

// The one seam to the network: what a network line asks of the system, each call giving 0 (or
// a count) or -1 with errno set, so that tests can fail a chosen call on either system. Nothing
// else in the program touches a socket. The calls' bodies are the system's
// (platform/<system>/link/NetworkSocket.cpp).
class NetworkSocket {
public:
    virtual ~NetworkSocket() = default;
    // The addresses of host for a TCP connection to port: 0, or LineNameNotFound,
    // LineNameUnanswered once timeoutMs have passed, ECANCELED within CancelLookMs of a
    // cancellation, or an errno. A name server that does not answer must not hold the
    // connection, nor the user who gave up on it.
    virtual int Resolve(const std::string& host, uint16_t port, std::vector<TSocketAddress>& found,
                        int timeoutMs, const TCancellation* cancellation);
    // A stream socket for address's family that never blocks and no child process inherits.
    virtual TSocketHandle Open(const TSocketAddress& address);
    // Starts a connection: 0 when made, -1 with EINPROGRESS while it is under way.
    virtual int Connect(TSocketHandle socket, const TSocketAddress& address);
    // How a connection under way ended: error gets 0 or its errno.
    virtual int ConnectResult(TSocketHandle socket, int& error);
    virtual int SetOption(TSocketHandle socket, TSocketOption option, int value);
    // At most timeoutMs for what (TSocketWait flags): 1 when the socket is ready for it or has
    // failed (the next call says how), 0 when the time ran out.
    virtual int Wait(TSocketHandle socket, unsigned what, int timeoutMs);
    // Takes what has come, without waiting: the count, 0 once the far end closed, -1 with
    // EAGAIN when nothing is there.
    virtual std::ptrdiff_t Receive(TSocketHandle socket, void* data, size_t size);
    // Gives bytes to the connection without waiting (and without a signal when it is gone):
    // the count taken, -1 with EAGAIN when it takes none now.
    virtual std::ptrdiff_t Send(TSocketHandle socket, const void* data, size_t size);
    // The bytes the connection still holds, not sent or not acknowledged; -1 when the system
    // cannot tell.
    virtual int QueuedBytes(TSocketHandle socket, int& count);
    virtual int Close(TSocketHandle socket);

    static constexpr int CancelLookMs = 20; // how often a look-up's wait looks at the cancellation
};

// The real network: every call goes straight to the system.
NetworkSocket& SystemNetworkSocket();

// The network every line uses; tests swap it with ScopedNetworkSocket.
NetworkSocket& CurrentNetworkSocket();

using ScopedNetworkSocket = ScopedSeam<NetworkSocket>;

} // namespace dravik
