#include "support/StreamingPeer.h"

#include <cerrno>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <unistd.h>

namespace dravik::test {
namespace {

constexpr size_t ChunkBytes = 4096;
constexpr int LookMs = 20; // how often the stop is looked at while the far end takes nothing

} // namespace

StreamingPeer::StreamingPeer(int fd) : Worker([this, fd] { Stream(fd, Stopping); }) {
}

StreamingPeer::~StreamingPeer() {
    Stopping = true;
    Worker.join();
}

void StreamingPeer::Stream(int fd, const std::atomic<bool>& stopping) {
    const std::string chunk(ChunkBytes, '\x5A');
    while (!stopping) {
        pollfd out{fd, POLLOUT, 0};
        if (poll(&out, 1, LookMs) <= 0) {
            continue;
        }
        // A socket's far end may be gone: no SIGPIPE. A terminal is no socket.
        if (send(fd, chunk.data(), chunk.size(), MSG_DONTWAIT | MSG_NOSIGNAL) < 0 &&
            errno == ENOTSOCK && write(fd, chunk.data(), chunk.size()) < 0 && errno != EAGAIN) {
            return;
        }
    }
}

} // namespace dravik::test
