#pragma once

#include "base/Cancellation.h"
#include "base/ScopedSeam.h"

#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/types.h>

namespace dravik {

// The one seam to the network: the system calls a network line makes, with their own return
// and errno conventions, so that tests can fail a chosen call. Nothing else in the program
// touches a socket.
class NetworkSocket {
public:
    virtual ~NetworkSocket() = default;
    // getaddrinfo, ended after timeoutMs with EAI_AGAIN, or within CancelLookMs of a
    // cancellation with EAI_CANCELED: a name server that does not answer must not hold the
    // connection, nor the user who gave up on it.
    virtual int Resolve(const char* host, const char* service, const addrinfo* hints,
                        addrinfo** result, int timeoutMs, const TCancellation* cancellation);
    virtual void FreeResolved(addrinfo* result);          // freeaddrinfo
    virtual int Open(int domain, int type, int protocol); // socket
    virtual int Connect(int fd, const sockaddr* address, socklen_t size);
    virtual int SetOption(int fd, int level, int name, const void* value, socklen_t size);
    virtual int GetOption(int fd, int level, int name, void* value, socklen_t* size);
    virtual int Poll(pollfd* fds, nfds_t count, int timeoutMs);
    virtual ssize_t Receive(int fd, void* data, size_t size, int flags);
    virtual ssize_t Send(int fd, const void* data, size_t size, int flags);
    // ioctl SIOCOUTQ: the bytes the connection still holds, not sent or not acknowledged.
    virtual int QueuedBytes(int fd, int* count);
    virtual int Close(int fd);
};

// The real network: every call goes straight to the system.
NetworkSocket& SystemNetworkSocket();

// The network every line uses; tests swap it with ScopedNetworkSocket.
NetworkSocket& CurrentNetworkSocket();

using ScopedNetworkSocket = ScopedSeam<NetworkSocket>;

} // namespace dravik
