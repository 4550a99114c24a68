#include "link/NetworkSocket.h"

#include <algorithm>
#include <chrono>
#include <ctime>
#include <linux/sockios.h>
#include <memory>
#include <string>
#include <sys/ioctl.h>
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
constexpr long CancelLookMs = 20; // how often a look-up's wait looks at the cancellation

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
        const timespec slice{0, std::min<long>(left, CancelLookMs) * NsPerMs};
        ::gai_suspend(list, 1, &slice);
    }
    return 0;
}

} // namespace

int NetworkSocket::Resolve(const char* host, const char* service, const addrinfo* hints,
                           addrinfo** result, int timeoutMs, const TCancellation* cancellation) {
    auto lookUp = std::make_unique<TLookUp>();
    lookUp->Host = host;
    lookUp->Service = service;
    lookUp->Hints = *hints;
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

void NetworkSocket::FreeResolved(addrinfo* result) {
    ::freeaddrinfo(result);
}

int NetworkSocket::Open(int domain, int type, int protocol) {
    return ::socket(domain, type, protocol);
}

int NetworkSocket::Connect(int fd, const sockaddr* address, socklen_t size) {
    return ::connect(fd, address, size);
}

int NetworkSocket::SetOption(int fd, int level, int name, const void* value, socklen_t size) {
    return ::setsockopt(fd, level, name, value, size);
}

int NetworkSocket::GetOption(int fd, int level, int name, void* value, socklen_t* size) {
    return ::getsockopt(fd, level, name, value, size);
}

int NetworkSocket::Poll(pollfd* fds, nfds_t count, int timeoutMs) {
    return ::poll(fds, count, timeoutMs);
}

ssize_t NetworkSocket::Receive(int fd, void* data, size_t size, int flags) {
    return ::recv(fd, data, size, flags);
}

ssize_t NetworkSocket::Send(int fd, const void* data, size_t size, int flags) {
    return ::send(fd, data, size, flags);
}

int NetworkSocket::QueuedBytes(int fd, int* count) {
    return ::ioctl(fd, SIOCOUTQ, count);
}

int NetworkSocket::Close(int fd) {
    return ::close(fd);
}

NetworkSocket& SystemNetworkSocket() {
    static NetworkSocket system;
    return system;
}

NetworkSocket& CurrentNetworkSocket() {
    return CurrentSeam(SystemNetworkSocket());
}

} // namespace dravik
