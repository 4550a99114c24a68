#include "link/NetworkSocket.h"

#include "link/LineErrors.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <linux/sockios.h>
#include <memory>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <string>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace dravik {

namespace {

// A look-up that runs on while its caller has given up: what it reads stays alive with it.
struct TLookUp {
    std::string Host;
    std::string Service;
    addrinfo Hints{};
    gaicb Request{};
};

constexpr long NsPerMs = 1000000;

// Waits for the look-up in short slices, so that a cancellation is seen within one: EAI_AGAIN
// once timeoutMs have passed, EAI_CANCELED once cancelled, 0 once it has ended. What
// gai_suspend says of a slice is not trusted alone (a wake-up without the look-up's end comes
// back as EAI_SYSTEM): the look-up's own state decides.
int AwaitLookUp(gaicb* list[], int timeoutMs, const TCancellation* cancellation) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (::gai_error(list[0]) == EAI_INPROGRESS) {
        if (cancellation != nullptr && cancellation->IsCancelled()) {
            return EAI_CANCELED;
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                              deadline - std::chrono::steady_clock::now())
                              .count();
        if (left <= 0) {
            return EAI_AGAIN;
        }
        const timespec slice{0, std::min<long>(left, NetworkSocket::CancelLookMs) * NsPerMs};
        ::gai_suspend(list, 1, &slice);
    }
    return 0;
}

// getaddrinfo_a, ended after timeoutMs with EAI_AGAIN or on a cancellation with EAI_CANCELED;
// result gets the addresses when it gives 0.
int LookUp(const std::string& host, const std::string& service, addrinfo** result, int timeoutMs,
           const TCancellation* cancellation) {
    auto lookUp = std::make_unique<TLookUp>();
    lookUp->Host = host;
    lookUp->Service = service;
    lookUp->Hints.ai_family = AF_UNSPEC;
    lookUp->Hints.ai_socktype = SOCK_STREAM;
    lookUp->Request.ar_name = lookUp->Host.c_str();
    lookUp->Request.ar_service = lookUp->Service.c_str();
    lookUp->Request.ar_request = &lookUp->Hints;
    gaicb* list[] = {&lookUp->Request};
    if (const int started = ::getaddrinfo_a(GAI_NOWAIT, list, 1, nullptr); started != 0) {
        return started;
    }
    const int waited = AwaitLookUp(list, timeoutMs, cancellation);
    const bool givenUp = waited == EAI_AGAIN || waited == EAI_CANCELED;
    if (givenUp && ::gai_cancel(&lookUp->Request) == EAI_NOTCANCELED) {
        (void)lookUp.release(); // the look-up still runs and writes into it: left to it
        return waited;
    }
    const int outcome = ::gai_error(&lookUp->Request);
    if (outcome == 0 && waited == EAI_CANCELED) {
        ::freeaddrinfo(lookUp->Request.ar_result); // it ended, but no one waits for it now
        return EAI_CANCELED;
    }
    if (outcome != 0) {
        if (waited == EAI_CANCELED) {
            return EAI_CANCELED;
        }
        return outcome == EAI_INPROGRESS || outcome == EAI_CANCELED ? EAI_AGAIN : outcome;
    }
    *result = lookUp->Request.ar_result;
    return 0;
}

// No answer in time (or a name server that could not answer) says nothing of the name.
int LookUpError(int code) {
    if (code == EAI_SYSTEM) {
        return errno;
    }
    if (code == EAI_CANCELED) {
        return ECANCELED;
    }
    return code == EAI_AGAIN ? LineNameUnanswered : LineNameNotFound;
}

const sockaddr* SystemAddress(const TSocketAddress& address) {
    return reinterpret_cast<const sockaddr*>(address.Bytes.data());
}

} // namespace

int NetworkSocket::Resolve(const std::string& host, uint16_t port,
                           std::vector<TSocketAddress>& found, int timeoutMs,
                           const TCancellation* cancellation) {
    found.clear();
    addrinfo* list = nullptr;
    const int resolved = LookUp(host, std::to_string(port), &list, timeoutMs, cancellation);
    if (resolved != 0) {
        return LookUpError(resolved);
    }
    for (const addrinfo* one = list; one != nullptr; one = one->ai_next) {
        if (one->ai_addrlen <= TSocketAddress::MostBytes) {
            TSocketAddress& address = found.emplace_back();
            address.Family = one->ai_family;
            address.Size = one->ai_addrlen;
            std::memcpy(address.Bytes.data(), one->ai_addr, one->ai_addrlen);
        }
    }
    ::freeaddrinfo(list);
    return 0;
}

TSocketHandle NetworkSocket::Open(const TSocketAddress& address) {
    return ::socket(address.Family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, IPPROTO_TCP);
}

int NetworkSocket::Connect(TSocketHandle socket, const TSocketAddress& address) {
    if (::connect(static_cast<int>(socket), SystemAddress(address), address.Size) == 0) {
        return 0;
    }
    if (errno == EINTR) {
        errno = EINPROGRESS; // the connection goes on without us
    }
    return -1;
}

int NetworkSocket::ConnectResult(TSocketHandle socket, int& error) {
    socklen_t size = sizeof error;
    return ::getsockopt(static_cast<int>(socket), SOL_SOCKET, SO_ERROR, &error, &size);
}

int NetworkSocket::SetOption(TSocketHandle socket, TSocketOption option, int value) {
    const int fd = static_cast<int>(socket);
    switch (option) {
    case TSocketOption::NoDelay:
        return ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &value, sizeof value);
    case TSocketOption::KeepAlive:
        return ::setsockopt(fd, SOL_SOCKET, SO_KEEPALIVE, &value, sizeof value);
    case TSocketOption::UserTimeoutMs: {
        const auto milliseconds = static_cast<unsigned>(value);
        return ::setsockopt(fd, IPPROTO_TCP, TCP_USER_TIMEOUT, &milliseconds, sizeof milliseconds);
    }
    case TSocketOption::ResetOnClose: {
        const linger reset{value, 0};
        return ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
    }
    }
    errno = EINVAL;
    return -1;
}

int NetworkSocket::Wait(TSocketHandle socket, unsigned what, int timeoutMs) {
    const auto events = static_cast<short>(((what & WaitReadable) != 0 ? POLLIN : 0) |
                                           ((what & WaitWritable) != 0 ? POLLOUT : 0));
    pollfd wait{static_cast<int>(socket), events, 0};
    return ::poll(&wait, 1, timeoutMs);
}

std::ptrdiff_t NetworkSocket::Receive(TSocketHandle socket, void* data, size_t size) {
    return ::recv(static_cast<int>(socket), data, size, MSG_DONTWAIT);
}

std::ptrdiff_t NetworkSocket::Send(TSocketHandle socket, const void* data, size_t size) {
    return ::send(static_cast<int>(socket), data, size, MSG_NOSIGNAL | MSG_DONTWAIT);
}

// SIOCOUTQ: what the kernel holds of the connection, not sent or not acknowledged.
int NetworkSocket::QueuedBytes(TSocketHandle socket, int& count) {
    return ::ioctl(static_cast<int>(socket), SIOCOUTQ, &count);
}

int NetworkSocket::Close(TSocketHandle socket) {
    return ::close(static_cast<int>(socket));
}

} // namespace dravik
