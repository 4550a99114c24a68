/*
 * Simulates a serial line whose far end answers each write with the next queued answer, after that
 * answer's delay and in read-sized pieces, with time moving only through Poll's waits and the
 * clock. Write marks a request pending. Every Flush, Poll and Read calls Arrive, which first turns
 * a pending request into a timed in-flight answer and then moves each due answer into Received.
 * Read hands those bytes out and also keeps them in Attempt, which the next Write clears. Hang-up
 * takes effect once a flagged answer and all in-flight bytes are delivered.
 */
#include "AnsweringLine.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace dravik::fuzz {

// Only LineFd passes, and only while open, so a closed line refuses even its own descriptor.
bool TAnsweringLine::Refuse(int fd) {
    if (fd == LineFd && Opened) {
        return false;
    }
    errno = EBADF;
    return true;
}

void TAnsweringLine::TakeAnswer() {
    if (!RequestPending) {
        return;
    }
    // Cleared even when no answer is left, so several writes between arrivals take only one
    // answer.
    RequestPending = false;
    if (Answers.empty()) {
        return;
    }
    TAnswer answer = std::move(Answers.front());
    Answers.pop_front();
    InFlight.push_back({Tick + answer.DelayMs, std::move(answer.Bytes), answer.Piece});
    HangUpWhenDelivered = HangUpWhenDelivered || answer.HangUpAfter;
}

void TAnsweringLine::Arrive() {
    TakeAnswer();
    // The signed difference survives tick wraparound: with Tick 5 and arrival 0xFFFFFFFE the
    // difference is 7, so the entry is due.
    while (!InFlight.empty() && static_cast<int32_t>(Tick - InFlight.front().ArrivalTick) >= 0) {
        const TInFlight& next = InFlight.front();
        Received.insert(Received.end(), next.Bytes.begin(), next.Bytes.end());
        // The last delivered answer's piece size governs every later read, older unread bytes
        // included.
        Piece = next.Piece;
        InFlight.pop_front();
    }
    if (HangUpWhenDelivered && InFlight.empty()) {
        HungUp = true;
    }
}

int TAnsweringLine::Open(const char*, int) {
    if (Opened) {
        errno = EBUSY;
        return -1;
    }
    Opened = true;
    return LineFd;
}

int TAnsweringLine::Control(int fd, unsigned long, void*) {
    return Refuse(fd) ? -1 : 0;
}

int TAnsweringLine::Lock(int fd, int) {
    return Refuse(fd) ? -1 : 0;
}

int TAnsweringLine::GetAttributes(int fd, termios* attributes) {
    if (Refuse(fd)) {
        return -1;
    }
    *attributes = Attributes;
    return 0;
}

int TAnsweringLine::SetAttributes(int fd, int, const termios* attributes) {
    if (Refuse(fd)) {
        return -1;
    }
    Attributes = *attributes;
    return 0;
}

int TAnsweringLine::Flush(int fd, int) {
    if (Refuse(fd)) {
        return -1;
    }
    Arrive();
    // Arrive runs first so that due bytes are discarded rather than left for a later read.
    Received.clear();
    return 0;
}

int TAnsweringLine::Poll(pollfd* fds, nfds_t count, int timeoutMs) {
    if (count != 1 || Refuse(fds->fd)) {
        errno = EINVAL;
        return -1;
    }
    fds->revents = 0;
    Arrive();
    if (Received.empty() && !HungUp) {
        // Wait as a poll would: until the next bytes arrive or the timeout is over.
        uint32_t wait = static_cast<uint32_t>(std::max(timeoutMs, 0));
        if (!InFlight.empty()) {
            // Due entries were just delivered, so this difference is positive; with a 1000 ms
            // timeout and the front due in 300 ms, time advances 300.
            wait = std::min(wait, InFlight.front().ArrivalTick - Tick);
        }
        Tick += wait;
        Arrive();
    }
    if (!Received.empty()) {
        fds->revents = static_cast<short>(fds->events & (POLLIN | POLLOUT));
    } else if (HungUp) {
        fds->revents = POLLHUP;
    } else if ((fds->events & POLLOUT) != 0) {
        fds->revents = POLLOUT;
    }
    return fds->revents != 0 ? 1 : 0;
}

ssize_t TAnsweringLine::Read(int fd, void* data, size_t size) {
    if (Refuse(fd)) {
        return -1;
    }
    Arrive();
    if (Received.empty()) {
        if (HungUp) {
            return 0;
        }
        errno = EAGAIN;
        return -1;
    }
    // With size 64, 10 bytes received and Piece 2, this read returns 2 bytes.
    const size_t n = std::min({size, Received.size(), Piece != 0 ? Piece : size});
    auto* bytes = static_cast<uint8_t*>(data);
    std::copy_n(Received.begin(), n, bytes);
    Received.erase(Received.begin(), Received.begin() + static_cast<std::ptrdiff_t>(n));
    Attempt.insert(Attempt.end(), bytes, bytes + n);
    return static_cast<ssize_t>(n);
}

ssize_t TAnsweringLine::Write(int fd, const void*, size_t size) {
    if (Refuse(fd)) {
        return -1;
    }
    if (HungUp) {
        errno = EIO;
        return -1;
    }
    // The written bytes are ignored; only the fact of a request matters.
    RequestPending = true;
    Attempt.clear();
    return static_cast<ssize_t>(size);
}

int TAnsweringLine::Close(int fd) {
    if (Refuse(fd)) {
        return -1;
    }
    Opened = false;
    return 0;
}

} // namespace dravik::fuzz
