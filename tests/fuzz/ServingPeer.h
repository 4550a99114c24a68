#pragma once

#include "base/Clock.h"
#include "link/Line.h"
#include "link/NetworkSocket.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace dravik::fuzz {

// A network and its clock in one: every connection reaches a far end that says the bytes it
// was given, in pieces of a chosen size, and then closes or falls silent; what the line sends is
// kept. Time moves only while the line waits with nothing to take (the whole wait at once) or
// sleeps, so the line's bounds end a run without real time passing.
class TServingPeer : public NetworkSocket, public Clock {
public:
    static constexpr int PeerFd = 1000; // never a real descriptor: every call lands here

    // piece 0: as many bytes as the line asks for.
    TServingPeer(const uint8_t* data, size_t size, size_t piece, bool closesAtEnd);

    std::string Sent; // every byte the line sent, in order
    bool Said() const { return Next == Size; }

    uint32_t TickCount() override { return Tick; }
    LocalTime Now() override { return LocalTime{2024, 12, 9, 14, 5, 30, 982}; }
    void Sleep(uint32_t milliseconds) override { Tick += milliseconds; }

    int Resolve(const char* host, const char* service, const addrinfo* hints, addrinfo** result,
                int timeoutMs, const TCancellation* cancellation) override;
    void FreeResolved(addrinfo* result) override;
    int Open(int domain, int type, int protocol) override;
    int Connect(int fd, const sockaddr* address, socklen_t size) override;
    int SetOption(int fd, int level, int name, const void* value, socklen_t size) override;
    int GetOption(int fd, int level, int name, void* value, socklen_t* size) override;
    int Poll(pollfd* fds, nfds_t count, int timeoutMs) override;
    ssize_t Receive(int fd, void* data, size_t size, int flags) override;
    ssize_t Send(int fd, const void* data, size_t size, int flags) override;
    int QueuedBytes(int fd, int* count) override;
    int Close(int fd) override;

private:
    const uint8_t* Data;
    size_t Size;
    size_t Piece;
    bool ClosesAtEnd;
    size_t Next = 0;
    uint32_t Tick = 0;
};

// The line of address (a network address) on peer: the seams installed for its life.
class TServedLine {
public:
    TServedLine(const std::string& address, TServingPeer& peer);

    TLine& Line() { return *Served; }

private:
    ScopedNetworkSocket Network;
    ScopedClock Time;
    std::unique_ptr<TLine> Served;
};

} // namespace dravik::fuzz
