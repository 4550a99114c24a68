/*
 * Loopback TCP helpers for tests: a free port, a scripted peer, receive and send helpers, and a
 * delaying proxy. TcpPeer's thread polls its listening socket every StopLookMs, so setting
 * Stopping ends it. It serves one connection at a time and runs the script to completion before
 * accepting the next. DelayProxy is a TcpPeer whose script connects to the target and relays both
 * ways through one queue of held chunks, sending each chunk once its due time has passed.
 */
#include "support/TcpPeer.h"

#include <arpa/inet.h>
#include <chrono>
#include <deque>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <stdexcept>
#include <sys/socket.h>
#include <unistd.h>

namespace dravik::test {
namespace {

constexpr int StopLookMs = 20;

sockaddr_in Loopback(uint16_t port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return address;
}

// Binding to port 0 lets the kernel choose a free port; getsockname then reads the chosen port
// back into port.
int Listen(uint16_t& port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const int on = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in address = Loopback(0);
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(fd, 8) != 0) {
        throw std::runtime_error("cannot listen on loopback");
    }
    socklen_t size = sizeof address;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size);
    port = ntohs(address.sin_port);
    return fd;
}

int ConnectTo(uint16_t port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address = Loopback(port);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        return -1;
    }
    const int on = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    return fd;
}

using Clock = std::chrono::steady_clock;

struct Held {
    Clock::time_point Due;
    int To;
    std::string Bytes;
};

// How long the relay may wait: until the next held chunk is due, at most StopLookMs.
int WaitMs(const std::deque<Held>& held) {
    if (held.empty()) {
        return StopLookMs;
    }
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(held.front().Due - Clock::now());
    // Clamped to 0..StopLookMs. An overdue chunk gives 0, so poll returns at once; a chunk due in
    // 7 ms gives 7, and one due in 50 ms gives 20.
    return static_cast<int>(std::max<int64_t>(0, std::min<int64_t>(left.count(), StopLookMs)));
}

// Holds what each end has sent for the other until due; false once an end has closed.
bool TakeArrivals(const pollfd (&fds)[2], std::chrono::milliseconds due, std::deque<Held>& held) {
    for (int i = 0; i < 2; ++i) {
        // POLLHUP and POLLERR are included so that a closed end is still read and then seen as n
        // <= 0.
        if ((fds[i].revents & (POLLIN | POLLHUP | POLLERR)) == 0) {
            continue;
        }
        char buffer[1024];
        const ssize_t n = ::recv(fds[i].fd, buffer, sizeof buffer, 0);
        if (n <= 0) {
            return false;
        }
        held.push_back(
            {Clock::now() + due, fds[1 - i].fd, std::string(buffer, static_cast<size_t>(n))});
    }
    return true;
}

// Both directions in one loop: each chunk read is due half the round trip later.
void Relay(int client, int server, int roundTripMs, const std::atomic<bool>& stopping) {
    // Integer division: a 25 ms round trip gives 12 ms each way.
    const auto half = std::chrono::milliseconds(roundTripMs / 2);
    std::deque<Held> held;
    bool open = true;
    // Once an end closes, the relay stops polling for input but keeps running until the held
    // chunks are delivered, unless stopping is set first.
    while (!stopping && (open || !held.empty())) {
        pollfd fds[2] = {{client, static_cast<short>(open ? POLLIN : 0), 0},
                         {server, static_cast<short>(open ? POLLIN : 0), 0}};
        ::poll(fds, 2, WaitMs(held));
        open = open && TakeArrivals(fds, half, held);
        // Every chunk has the same delay and is queued in arrival order, so the front chunk is
        // always the earliest due.
        while (!held.empty() && held.front().Due <= Clock::now()) {
            SendAll(held.front().To, held.front().Bytes);
            held.pop_front();
        }
    }
}

} // namespace

uint16_t FreeLoopbackPort() {
    uint16_t port = 0;
    ::close(Listen(port));
    return port;
}

TcpPeer::TcpPeer(const Script& script) {
    Listening = Listen(ListenPort);
    Worker = std::thread([this, script] {
        while (!Stopping) {
            pollfd wait{Listening, POLLIN, 0};
            if (::poll(&wait, 1, StopLookMs) <= 0) {
                continue;
            }
            const int connection = ::accept4(Listening, nullptr, nullptr, SOCK_CLOEXEC);
            if (connection >= 0) {
                // The peer closes the connection after the script returns, so a script need not
                // close it. Connections that arrive meanwhile wait in the listen backlog.
                script(connection, Stopping);
                ::close(connection);
            }
        }
    });
}

TcpPeer::~TcpPeer() {
    Stopping = true;
    // The join returns only after the thread sees the flag, so a script that never checks stopping
    // keeps the destructor waiting.
    Worker.join();
    ::close(Listening);
}

std::string ReceiveFor(int socket, int waitMs) {
    std::string got;
    pollfd wait{socket, POLLIN, 0};
    // Each poll restarts the full waitMs, so the call ends only after a silence that long. With
    // 100 ms, data arriving every 50 ms keeps it reading.
    while (::poll(&wait, 1, waitMs) > 0) {
        char buffer[512];
        const ssize_t n = ::recv(socket, buffer, sizeof buffer, 0);
        if (n <= 0) {
            break;
        }
        got.append(buffer, static_cast<size_t>(n));
    }
    return got;
}

std::string ReceiveUntil(int socket, const std::string& needle, int waitMs) {
    std::string got;
    const auto deadline = Clock::now() + std::chrono::milliseconds(waitMs);
    pollfd wait{socket, POLLIN, 0};
    while (got.find(needle) == std::string::npos && Clock::now() < deadline &&
           ::poll(&wait, 1, StopLookMs) >= 0) {
        if ((wait.revents & (POLLIN | POLLHUP | POLLERR)) == 0) {
            continue;
        }
        char buffer[512];
        const ssize_t n = ::recv(socket, buffer, sizeof buffer, 0);
        if (n <= 0) {
            break;
        }
        got.append(buffer, static_cast<size_t>(n));
    }
    return got;
}

bool SendAll(int socket, const std::string& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        // MSG_NOSIGNAL turns a send to a closed peer into an error return instead of SIGPIPE;
        // after a partial send the loop continues from done.
        const ssize_t n = ::send(socket, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
        if (n <= 0) {
            return false;
        }
        done += static_cast<size_t>(n);
    }
    return true;
}

DelayProxy::DelayProxy(uint16_t target, int roundTripMs)
    : Peer([target, roundTripMs](int client, const std::atomic<bool>& stopping) {
          const int on = 1;
          ::setsockopt(client, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
          // If the target refuses, the script returns at once and TcpPeer closes the client.
          const int server = ConnectTo(target);
          if (server >= 0) {
              Relay(client, server, roundTripMs, stopping);
              ::close(server);
          }
      }) {
}

DelayProxy::~DelayProxy() = default;

} // namespace dravik::test
