#include "link/NetworkSocket.h"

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
constexpr int MsPerSecond = 1000;

} // namespace

int NetworkSocket::Resolve(const char* host, const char* service, const addrinfo* hints,
                           addrinfo** result, int timeoutMs) {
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
    const timespec bound{timeoutMs / MsPerSecond, (timeoutMs % MsPerSecond) * NsPerMs};
    int waited = 0;
    while ((waited = ::gai_suspend(list, 1, &bound)) == EAI_INTR) {
    }
    if (waited == EAI_AGAIN && ::gai_cancel(&lookUp->Request) == EAI_NOTCANCELED) {
        (void)lookUp.release(); // the look-up still runs and writes into it: left to it
        return EAI_AGAIN;
    }
    const int outcome = ::gai_error(&lookUp->Request);
    if (outcome != 0) {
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
