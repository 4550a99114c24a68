#pragma once

#include "base/Clock.h"
#include "link/Line.h"
#include "link/NetworkSocket.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace dravik::fuzz {

// A network and its clock in one: every connection reaches a far end that says the bytes it
// was given, in pieces of a chosen size, and then closes or falls silent; what the line sends is
// kept. Time moves only while the line waits with nothing to take (the whole wait at once) or
// sleeps, so the line's bounds end a run without real time passing.
class TServingPeer : public NetworkSocket, public Clock {
public:
    static constexpr TSocketHandle PeerFd = 1000; // never a real socket: every call lands here

    // piece 0: as many bytes as the line asks for.
    TServingPeer(const uint8_t* data, size_t size, size_t piece, bool closesAtEnd);

    std::string Sent; // every byte the line sent, in order
    bool Said() const { return Next == Size; }

    uint32_t TickCount() override { return Tick; }
    LocalTime Now() override { return LocalTime{2024, 12, 9, 14, 5, 30, 982}; }
    void Sleep(uint32_t milliseconds) override { Tick += milliseconds; }

    int Resolve(const std::string& host, uint16_t port, std::vector<TSocketAddress>& found,
                int timeoutMs, const TCancellation* cancellation) override;
    TSocketHandle Open(const TSocketAddress& address) override;
    int Connect(TSocketHandle socket, const TSocketAddress& address) override;
    int ConnectResult(TSocketHandle socket, int& error) override;
    int SetOption(TSocketHandle socket, TSocketOption option, int value) override;
    int Wait(TSocketHandle socket, unsigned what, int timeoutMs) override;
    std::ptrdiff_t Receive(TSocketHandle socket, void* data, size_t size) override;
    std::ptrdiff_t Send(TSocketHandle socket, const void* data, size_t size) override;
    int QueuedBytes(TSocketHandle socket, int& count) override;
    int Close(TSocketHandle socket) override;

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
