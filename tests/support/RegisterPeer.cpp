/*
 * Serves a scripted controller on a worker thread: Serve reads one request, sized by its function,
 * records it in Seen, builds the proper answer from Memory, passes it through Fault, and then
 * sends it, holds it, or hangs up. Held replies queue under HeldLock, and DeliverLate, called from
 * the test's thread, waits for one on HeldChanged. Stop sets an atomic flag and joins; Receive
 * listens in PollMs slices, so the worker notices the flag within about 50 ms.
 */
#include "support/RegisterPeer.h"

#include <chrono>

namespace dravik::test {
namespace {

// Every answer carries this address; the request's own address is not checked.
constexpr uint8_t Address = 32;
constexpr uint8_t ReadFunction = 0x03;
constexpr uint8_t WriteFunction = 0x10;
// The exception code sent for an unknown function or a range past the memory.
constexpr uint8_t IllegalAddress = 0x02;
constexpr uint8_t ExceptionBit = 0x80;
constexpr int PollMs = 50; // how soon the peer notices Stop while the line is quiet
// How long DeliverLate waits for a held reply to appear.
constexpr auto HeldDeadline = std::chrono::milliseconds(PseudoTerminal::DefaultDeadlineMs);

// A big-endian word: bytes 0x01, 0x02 give 0x0102.
uint16_t Word(const TBytes& bytes, size_t at) {
    return static_cast<uint16_t>(bytes[at] << 8 | bytes[at + 1]);
}

void PutWord(TBytes& bytes, uint16_t value) {
    bytes.push_back(static_cast<uint8_t>(value >> 8));
    bytes.push_back(static_cast<uint8_t>(value & 0xFF));
}

} // namespace

TRegisterPeer::TRegisterPeer(PseudoTerminal& line, std::array<uint16_t, RegisterCount> registers,
                             TPeerFault fault)
    : Line(line), Memory(registers), Fault(std::move(fault)), Worker([this] { Serve(); }) {
}

TRegisterPeer::~TRegisterPeer() {
    Stop();
}

void TRegisterPeer::Stop() {
    Stopping = true;
    if (Worker.joinable()) {
        Worker.join();
    }
}

bool TRegisterPeer::DeliverLate() {
    TBytes bytes;
    {
        std::unique_lock lock(HeldLock);
        // With a predicate, wait_for copes with spurious wakeups and returns false only when
        // nothing is held at the deadline.
        if (!HeldChanged.wait_for(lock, HeldDeadline, [this] { return !Held.empty(); })) {
            return false;
        }
        bytes = std::move(Held.front());
        Held.pop_front();
    }
    // Sent outside the lock, so Serve can go on holding replies meanwhile.
    Line.Send(bytes);
    return Line.AwaitQueuedAtSlave(bytes.size());
}

bool TRegisterPeer::Receive(size_t count, TBytes& into) {
    size_t got = 0;
    while (got < count) {
        if (Stopping || Line.IsHungUp()) {
            return false;
        }
        // Each slice waits at most PollMs, so Stopping and a hang-up are checked between slices.
        const TBytes chunk = Line.Receive(count - got, PollMs);
        into.insert(into.end(), chunk.begin(), chunk.end());
        got += chunk.size();
    }
    return true;
}

bool TRegisterPeer::ReceiveRequest(TBytes& request) {
    // Address and function, then what the function says follows, the CRC included.
    if (!Receive(2, request)) {
        return false;
    }
    // A read is always 8 bytes: 2 already read, then start, count and CRC. A write first reads
    // start, count and its byte count at index 6, then that many bytes and the CRC: 5 registers
    // give request[6] = 10 and a 19-byte frame.
    if (request[1] != WriteFunction) {
        return Receive(6, request);
    }
    return Receive(5, request) && Receive(static_cast<size_t>(request[6]) + 2, request);
}

TBytes TRegisterPeer::Answer(const TBytes& request) {
    const uint8_t function = request[1];
    const size_t start = Word(request, 2);
    const size_t count = Word(request, 4);
    // The range must fit in the 512 registers: a read of 100 from 256 reaches 356 and is served.
    // The CRC is not checked.
    if ((function != ReadFunction && function != WriteFunction) || start + count > RegisterCount) {
        return Framed({Address, static_cast<uint8_t>(function | ExceptionBit), IllegalAddress});
    }
    TBytes answer = {Address, function};
    if (function == ReadFunction) {
        // The byte count is twice the register count: 32 registers give 64.
        answer.push_back(static_cast<uint8_t>(2 * count));
        for (size_t i = 0; i < count; ++i) {
            PutWord(answer, Memory[start + i]);
        }
        return Framed(answer);
    }
    for (size_t i = 0; i < count; ++i) {
        // Register i of the write sits at byte 7 + 2i, after the byte count.
        Memory[start + i] = Word(request, 7 + 2 * i);
    }
    PutWord(answer, static_cast<uint16_t>(start));
    PutWord(answer, static_cast<uint16_t>(count));
    return Framed(answer);
}

void TRegisterPeer::Serve() {
    for (size_t index = 0;; ++index) {
        TBytes request;
        if (!ReceiveRequest(request)) {
            return;
        }
        // Recorded before Fault is called, so a fault can look up peer.Received()[index], as the
        // tests do.
        Seen.push_back(request);
        const TBytes answer = Answer(request);
        const TPeerReply reply = Fault ? Fault(index, answer) : TPeerReply{answer};
        // Counted before sending, so held and hang-up replies count too.
        Handled = index + 1;
        if (reply.Late) {
            std::lock_guard lock(HeldLock);
            Held.push_back(reply.Bytes);
            HeldChanged.notify_all();
            continue;
        }
        // An empty reply sends nothing, and the master hears only silence.
        if (!reply.Bytes.empty()) {
            Line.Send(reply.Bytes);
        }
        if (reply.HangUp) {
            Line.HangUp();
            return;
        }
    }
}

} // namespace dravik::test
