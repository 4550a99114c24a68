#pragma once

#include <atomic>
#include <thread>

namespace dravik::test {

// A far end that never stops talking: writes to a descriptor (a pseudo-terminal's master side,
// a connected socket) as fast as it takes the bytes, until the object ends. A mistyped port, a
// device server bridged to a busy bus, anyone on the network.
class StreamingPeer {
public:
    explicit StreamingPeer(int fd);
    ~StreamingPeer();
    StreamingPeer(const StreamingPeer&) = delete;
    StreamingPeer& operator=(const StreamingPeer&) = delete;

    // The same on the calling thread, until stopping is set: a TcpPeer's script.
    static void Stream(int fd, const std::atomic<bool>& stopping);

private:
    std::atomic<bool> Stopping{false};
    std::thread Worker;
};

} // namespace dravik::test
