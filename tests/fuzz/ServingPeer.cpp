#include "ServingPeer.h"

#include "link/LineAddress.h"
#include "link/LineFactory.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <netinet/in.h>

namespace dravik::fuzz {

TServingPeer::TServingPeer(const uint8_t* data, size_t size, size_t piece, bool closesAtEnd)
    : Data(data), Size(size), Piece(piece), ClosesAtEnd(closesAtEnd) {
}

// One IPv4 address; the line never reads it but to connect, which always succeeds.
int TServingPeer::Resolve(const char*, const char*, const addrinfo* hints, addrinfo** result, int,
                          const TCancellation*) {
    auto* found = new addrinfo{};
    auto* where = new sockaddr_in{};
    where->sin_family = AF_INET;
    where->sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    found->ai_family = AF_INET;
    found->ai_socktype = hints->ai_socktype;
    found->ai_addr = reinterpret_cast<sockaddr*>(where);
    found->ai_addrlen = sizeof *where;
    *result = found;
    return 0;
}

void TServingPeer::FreeResolved(addrinfo* result) {
    delete reinterpret_cast<sockaddr_in*>(result->ai_addr);
    delete result;
}

int TServingPeer::Open(int, int, int) {
    return PeerFd;
}

int TServingPeer::Connect(int, const sockaddr*, socklen_t) {
    return 0;
}

int TServingPeer::SetOption(int, int, int, const void*, socklen_t) {
    return 0;
}

int TServingPeer::GetOption(int, int, int, void* value, socklen_t* size) {
    std::memset(value, 0, *size);
    return 0;
}

// Writing is always possible; reading when bytes are left or the close is still to be seen.
int TServingPeer::Poll(pollfd* fds, nfds_t count, int timeoutMs) {
    int ready = 0;
    for (nfds_t i = 0; i < count; ++i) {
        fds[i].revents = 0;
        if ((fds[i].events & POLLOUT) != 0) {
            fds[i].revents |= POLLOUT;
        }
        if ((fds[i].events & POLLIN) != 0 && (Next < Size || ClosesAtEnd)) {
            fds[i].revents |= POLLIN;
        }
        ready += fds[i].revents != 0 ? 1 : 0;
    }
    if (ready == 0) {
        Tick += static_cast<uint32_t>(std::max(timeoutMs, 1));
    }
    return ready;
}

ssize_t TServingPeer::Receive(int, void* data, size_t size, int) {
    if (Next == Size) {
        if (ClosesAtEnd) {
            return 0;
        }
        errno = EAGAIN;
        return -1;
    }
    const size_t count = std::min({size, Size - Next, Piece == 0 ? size : Piece});
    std::memcpy(data, Data + Next, count);
    Next += count;
    return static_cast<ssize_t>(count);
}

ssize_t TServingPeer::Send(int, const void* data, size_t size, int) {
    Sent.append(static_cast<const char*>(data), size);
    return static_cast<ssize_t>(size);
}

int TServingPeer::QueuedBytes(int, int* count) {
    *count = 0; // the far end takes everything at once
    return 0;
}

int TServingPeer::Close(int) {
    return 0;
}

TServedLine::TServedLine(const std::string& address, TServingPeer& peer)
    : Network(peer), Time(peer) {
    const auto parsed = ParseLineAddress(address);
    if (!parsed) {
        std::abort();
    }
    Served = MakeLine(*parsed);
}

} // namespace dravik::fuzz
