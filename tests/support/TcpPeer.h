#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <thread>

namespace dravik::test {

// A port on 127.0.0.1 that no one listens on at the moment it is given.
uint16_t FreeLoopbackPort();

// A scripted TCP peer on 127.0.0.1: each accepted connection is handed to the script on the
// peer's thread, which ends with the object. The script gets the connected socket and a flag
// that says when to stop.
class TcpPeer {
public:
    using Script = std::function<void(int socket, const std::atomic<bool>& stopping)>;

    explicit TcpPeer(const Script& script);
    ~TcpPeer();
    TcpPeer(const TcpPeer&) = delete;
    TcpPeer& operator=(const TcpPeer&) = delete;

    uint16_t Port() const { return ListenPort; }

private:
    int Listening = -1;
    uint16_t ListenPort = 0;
    std::atomic<bool> Stopping{false};
    std::thread Worker;
};

// Reads what comes within waitMs (until a pause of that length), or nothing.
std::string ReceiveFor(int socket, int waitMs);

// Reads until what has come holds needle, the connection ends or waitMs pass; gives what came.
std::string ReceiveUntil(int socket, const std::string& needle, int waitMs);

// Sends everything; false when the connection is gone.
bool SendAll(int socket, const std::string& bytes);

// A TCP proxy on 127.0.0.1 to target that holds every chunk for half the round trip in each
// direction, as a distant network would: the kernel of this machine has no delaying queue.
class DelayProxy {
public:
    DelayProxy(uint16_t target, int roundTripMs);
    ~DelayProxy();
    DelayProxy(const DelayProxy&) = delete;
    DelayProxy& operator=(const DelayProxy&) = delete;

    uint16_t Port() const { return Peer.Port(); }

private:
    TcpPeer Peer;
};

} // namespace dravik::test
