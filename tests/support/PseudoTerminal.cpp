/*
 * Implements the test's pseudo-terminal: openpty with a raw termios, both descriptors marked
 * close-on-exec, and the master made nonblocking. Because the master never blocks, every transfer
 * on it pairs a read or write with poll under a steady-clock deadline, retrying on EINTR and
 * EAGAIN. HangUp closes only the master; the destructor also closes the slave.
 */
#include "support/PseudoTerminal.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <stdexcept>
#include <sys/ioctl.h>
#include <termios.h>
#include <thread>
#include <unistd.h>

namespace dravik::test {
namespace {

// Reads errno for its message, so it must come right after the failing call, or after errno is set
// by hand as Send does with ETIMEDOUT.
[[noreturn]] void Fail(const char* what) {
    throw std::runtime_error(std::string("pseudo-terminal: ") + what + ": " + std::strerror(errno));
}

using SteadyClock = std::chrono::steady_clock;

// Clamped at 0, so a deadline already passed gives poll a zero timeout and it returns at once
// instead of waiting forever on a negative one.
int MillisecondsLeft(SteadyClock::time_point deadline) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - SteadyClock::now());
    return left.count() > 0 ? static_cast<int>(left.count()) : 0;
}

} // namespace

PseudoTerminal::PseudoTerminal() {
    char name[256] = {};
    termios raw{};
    cfmakeraw(&raw);
    // openpty writes the slave's path into name.
    if (openpty(&Master, &Slave, name, &raw, nullptr) != 0) {
        Fail("openpty");
    }
    Path = name;
    // The master must not hand its descriptor to a child the code under test may start.
    fcntl(Master, F_SETFD, FD_CLOEXEC);
    fcntl(Slave, F_SETFD, FD_CLOEXEC);
    // A nonblocking master makes an empty or full side return EAGAIN rather than hang; Available
    // relies on this to return.
    fcntl(Master, F_SETFL, fcntl(Master, F_GETFL) | O_NONBLOCK);
}

PseudoTerminal::~PseudoTerminal() {
    // HangUp first, so the slave side sees the master gone before its own descriptor closes.
    HangUp();
    if (Slave >= 0) {
        close(Slave);
    }
}

void PseudoTerminal::Send(const std::vector<uint8_t>& bytes) {
    Send(bytes.data(), bytes.size());
}

void PseudoTerminal::Send(const uint8_t* bytes, size_t count) {
    // One deadline for the whole send, not one for each partial write.
    const auto deadline = SteadyClock::now() + std::chrono::milliseconds(DefaultDeadlineMs);
    size_t done = 0;
    while (done < count) {
        const ssize_t n = write(Master, bytes + done, count - done);
        if (n > 0) {
            done += static_cast<size_t>(n);
            continue;
        }
        // A write of 0 bytes, EINTR or EAGAIN falls through to poll, which waits for room.
        if (n < 0 && errno != EINTR && errno != EAGAIN) {
            Fail("write");
        }
        pollfd p{Master, POLLOUT, 0};
        // Zero ready descriptors means the deadline passed; a poll interrupted with -1 just loops
        // and tries the write again.
        if (poll(&p, 1, MillisecondsLeft(deadline)) == 0) {
            errno = ETIMEDOUT;
            Fail("write");
        }
    }
}

std::vector<uint8_t> PseudoTerminal::Receive(size_t count, int deadlineMs) {
    const auto deadline = SteadyClock::now() + std::chrono::milliseconds(deadlineMs);
    std::vector<uint8_t> bytes;
    // Ends early once HangUp has closed the master.
    while (bytes.size() < count && !IsHungUp()) {
        pollfd p{Master, POLLIN, 0};
        const int ready = poll(&p, 1, MillisecondsLeft(deadline));
        if (ready < 0 && errno == EINTR) {
            continue;
        }
        // A timeout, or a poll error other than EINTR, returns what came so far.
        if (ready <= 0) {
            break;
        }
        uint8_t chunk[256];
        // Never reads past count, so later bytes stay for the next call: with count 8 and 5
        // already read, want is 3.
        const size_t want = std::min(sizeof chunk, count - bytes.size());
        const ssize_t n = read(Master, chunk, want);
        if (n > 0) {
            bytes.insert(bytes.end(), chunk, chunk + n);
        } else if (n < 0 && errno != EINTR && errno != EAGAIN) {
            break;
        }
    }
    return bytes;
}

std::vector<uint8_t> PseudoTerminal::Available() {
    std::vector<uint8_t> bytes;
    uint8_t chunk[256];
    for (;;) {
        // Reads until the nonblocking master returns EAGAIN, 0 or an error other than EINTR.
        const ssize_t n = read(Master, chunk, sizeof chunk);
        if (n > 0) {
            bytes.insert(bytes.end(), chunk, chunk + n);
        } else if (!(n < 0 && errno == EINTR)) {
            return bytes;
        }
    }
}

bool PseudoTerminal::AwaitQueuedAtSlave(size_t count, int deadlineMs) {
    const auto deadline = SteadyClock::now() + std::chrono::milliseconds(deadlineMs);
    for (;;) {
        int queued = 0;
        // FIONREAD on the slave counts the bytes waiting for the slave's reader.
        if (ioctl(Slave, FIONREAD, &queued) == 0 && static_cast<size_t>(queued) >= count) {
            return true;
        }
        if (MillisecondsLeft(deadline) == 0) {
            return false;
        }
        usleep(1000); // the pty hands bytes over from a kernel worker; nothing to wait on here
    }
}

void PseudoTerminal::FillSlaveOutput() {
    // The flags are kept to be restored at the end, so the slave is blocking again as before for
    // whoever uses it next.
    const int flags = fcntl(Slave, F_GETFL);
    fcntl(Slave, F_SETFL, flags | O_NONBLOCK);
    const std::vector<char> chunk(4096, '\x55');
    // The kernel moves what the slave wrote on to the master side's reader a little later, and
    // that makes room again: full is when a pause has made none.
    constexpr int SettleMs = 50;
    constexpr int FullPauses = 3;
    // Any write that goes through resets the count; the loop ends after three EAGAINs in a row,
    // each followed by 50 ms, so full means at least 150 ms without room.
    for (int pauses = 0; pauses < FullPauses;) {
        if (write(Slave, chunk.data(), chunk.size()) > 0) {
            pauses = 0;
        } else if (errno == EAGAIN) {
            ++pauses;
            std::this_thread::sleep_for(std::chrono::milliseconds(SettleMs));
        } else if (errno != EINTR) {
            Fail("write");
        }
    }
    fcntl(Slave, F_SETFL, flags);
}

void PseudoTerminal::HangUp() {
    if (Master >= 0) {
        // Master becomes -1, which makes IsHungUp true and a second HangUp, as from the
        // destructor, do nothing.
        close(Master);
        Master = -1;
    }
}

} // namespace dravik::test
