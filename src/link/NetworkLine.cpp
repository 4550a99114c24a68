#include "link/NetworkLine.h"

#include "base/Clock.h"
#include "base/Text.h"
#include "base/Uninterrupted.h"
#include "link/LineErrors.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>

namespace dravik {
namespace {

constexpr size_t ReceiveChunk = 512;
constexpr size_t HeardBytes = 128;   // enough for a banner's text
constexpr size_t RefusalLetters = 4; // a text that says something, not stray bytes
constexpr int UserTimeoutMs = 10000; // unacknowledged data ends a dead connection
constexpr uint32_t BitsPerByte = 10; // 8N1: start, eight data bits, stop
constexpr uint32_t LineBaud = 19200; // the controller's line behind the far end
constexpr uint32_t MsPerSecond = 1000;

// The wire time of count bytes on the far end's serial line, rounded up.
uint32_t SerialWireMs(size_t count) {
    const uint64_t bits = uint64_t{count} * BitsPerByte * MsPerSecond;
    return static_cast<uint32_t>((bits + LineBaud - 1) / LineBaud);
}

// A byte a banner may hold: printable, a line's end or a tab, or a letter of some 8-bit or
// UTF-8 text. A device's frame always has a function code or an exception code among the other
// control characters.
bool IsBannerText(uint8_t byte) {
    constexpr uint8_t Delete = 0x7F;
    return (byte >= ' ' && byte != Delete) || byte == '\r' || byte == '\n' || byte == '\t';
}

bool Cancelled(const TCancellation* cancellation) {
    return cancellation != nullptr && cancellation->IsCancelled();
}

} // namespace

TNetworkLine::TNetworkLine(TLineAddress address) : Address(std::move(address)) {
}

TNetworkLine::~TNetworkLine() {
    Close();
}

int TNetworkLine::Open(const TDcb& dcb, const TCancellation* cancellation, TWireBytes& sent,
                       TWireBytes& received) {
    Cancel = cancellation;
    Ready.clear();
    Heard.clear();
    Answered = false;
    Awaiting = false;
    LateMs = 0;
    int error = Connect();
    if (error == 0) {
        SetOptions();
        error = Negotiate(dcb, sent, received);
    }
    if (error != 0) {
        Unsettled = true;
        Close();
    }
    return error;
}

int TNetworkLine::Connect() {
    std::vector<TSocketAddress> found;
    const uint32_t start = CurrentClock().TickCount();
    const int resolved = CurrentNetworkSocket().Resolve(Address.Host, Address.Port, found,
                                                        static_cast<int>(ConnectBoundMs), Cancel);
    if (resolved != 0) {
        return resolved;
    }
    int error = EHOSTUNREACH;
    for (const TSocketAddress& candidate : found) {
        error = ConnectTo(candidate, start);
        if (error == 0 || error == ETIMEDOUT || error == ECANCELED) {
            break;
        }
    }
    return error;
}

// A non-blocking connect, waited for in short polls within the bound and the cancellation.
int TNetworkLine::ConnectTo(const TSocketAddress& candidate, uint32_t start) {
    NetworkSocket& network = CurrentNetworkSocket();
    Clock& clock = CurrentClock();
    const TSocketHandle socket = network.Open(candidate);
    if (socket == NoSocket) {
        return errno;
    }
    const uint32_t began = clock.TickCount();
    int error = network.Connect(socket, candidate) != 0 ? errno : 0;
    if (error == EINPROGRESS) {
        error = AwaitConnection(socket, start);
    }
    if (error != 0) {
        network.Close(socket);
        return error;
    }
    RoundTripMs = clock.TickCount() - began; // the handshake is one round trip
    Handle = socket;
    return 0;
}

// Waits for a connect under way in short polls, within the bound counted from start and the
// cancellation: 0 or the connection's error.
int TNetworkLine::AwaitConnection(TSocketHandle socket, uint32_t start) const {
    NetworkSocket& network = CurrentNetworkSocket();
    Clock& clock = CurrentClock();
    int error = EINPROGRESS;
    while (error == EINPROGRESS) {
        const uint32_t spent = clock.TickCount() - start;
        if (spent >= ConnectBoundMs) {
            error = ETIMEDOUT;
        } else if (Cancelled(Cancel)) {
            error = ECANCELED;
        } else {
            const int waitMs =
                static_cast<int>(std::min<uint32_t>(ConnectBoundMs - spent, WaitSliceMs));
            if (network.Wait(socket, WaitWritable, waitMs) > 0) {
                int status = 0;
                error = network.ConnectResult(socket, status) != 0 ? errno : status;
            }
        }
    }
    return error;
}

// A frame must leave at once, not wait for more bytes to join it; a connection whose far end
// vanished must end rather than hold unacknowledged data for the system's quarter of an hour.
void TNetworkLine::SetOptions() {
    NetworkSocket& network = CurrentNetworkSocket();
    network.SetOption(Handle, TSocketOption::NoDelay, 1);
    network.SetOption(Handle, TSocketOption::KeepAlive, 1);
    network.SetOption(Handle, TSocketOption::UserTimeoutMs, UserTimeoutMs);
}

// A graceful close would leave the kernel sending what is still queued, requests the program
// has given up on, for as long as the connection lives: a write could land after it was
// reported failed. A zero linger drops the queue and resets the connection instead, whenever
// the last request is unanswered or the kernel still holds bytes the far end has not
// acknowledged (an answer to an earlier attempt says nothing of the later ones).
void TNetworkLine::Close() {
    if (Handle != NoSocket) {
        NetworkSocket& network = CurrentNetworkSocket();
        int queued = 0;
        if (Unsettled || network.QueuedBytes(Handle, queued) != 0 || queued > 0) {
            network.SetOption(Handle, TSocketOption::ResetOnClose, 1);
        }
        network.Close(Handle);
        Handle = NoSocket;
    }
    Unsettled = false;
    Ready.clear();
    DropPartial();
}

int TNetworkLine::Read(uint8_t* buffer, size_t count, size_t& transferred, TWireBytes& wire,
                       int waitMs) {
    transferred = 0;
    if (count == 0) {
        return 0;
    }
    int error = 0;
    if (Ready.empty()) {
        error = ReceiveSome(wire, waitMs);
    }
    transferred = std::min(count, Ready.size());
    std::copy_n(Ready.begin(), transferred, buffer);
    Ready.erase(Ready.begin(), Ready.begin() + static_cast<std::ptrdiff_t>(transferred));
    Awaiting = Awaiting && transferred == 0;
    LastReadAt = CurrentClock().TickCount();
    return transferred > 0 ? 0 : error;
}

int TNetworkLine::ReceiveSome(TWireBytes& wire, int waitMs) {
    if (Handle == NoSocket) {
        return EBADF;
    }
    NetworkSocket& network = CurrentNetworkSocket();
    const int ready = network.Wait(Handle, WaitReadable, std::clamp(waitMs, 0, WaitSliceMs));
    if (ready <= 0) {
        return ready == 0 || errno == EINTR ? 0 : errno;
    }
    std::array<uint8_t, ReceiveChunk> bytes{};
    const std::ptrdiff_t n =
        Uninterrupted([&] { return network.Receive(Handle, bytes.data(), bytes.size()); });
    if (n < 0 && errno == EAGAIN) {
        return 0;
    }
    if (n <= 0) {
        Unsettled = true;
        return ClosedError(n == 0 ? 0 : errno);
    }
    const auto got = static_cast<size_t>(n);
    wire.append(reinterpret_cast<const char*>(bytes.data()), got);
    const size_t before = Ready.size();
    const int error = Decode(bytes.data(), got);
    Unsettled = Unsettled && Ready.size() == before; // an answer: what went out was taken
    // Only data counts as what the far end said: telnet's negotiation is no text. Text alone is
    // a banner; a control character is a device's answer.
    for (size_t i = before; !Answered && i < Ready.size(); ++i) {
        Answered = !IsBannerText(Ready[i]);
        if (!Answered && Heard.size() < HeardBytes) {
            Heard += static_cast<char>(Ready[i]);
        }
    }
    Unsettled = Unsettled || error != 0;
    return error;
}

// A close (error 0) or a reset of the connection: a server that said something before any
// answer and went away refused us (its close may come as a reset when it never read what we
// sent); one that had answered was lost in the middle of the exchange.
int TNetworkLine::ClosedError(int error) const {
    const bool closed = error == 0 || error == ECONNRESET;
    if (closed && !Answered && !RefusalText().empty()) {
        return LineRefusedByServer;
    }
    if (error != 0) {
        return error;
    }
    return Answered ? LineLostByServer : LineClosedByServer;
}

int TNetworkLine::Write(const uint8_t* frame, size_t count, TWireBytes& wire) {
    TWireBytes out;
    Encode(frame, count, out);
    Unsettled = true; // until its answer comes
    const int error = SendWire(out);
    if (error == 0) {
        wire += out;
        LastFrameWireMs = SerialWireMs(count);
        SentAt = CurrentClock().TickCount();
        Awaiting = true;
    }
    return error;
}

int TNetworkLine::SendWire(const TWireBytes& bytes) {
    if (Handle == NoSocket) {
        return EBADF;
    }
    NetworkSocket& network = CurrentNetworkSocket();
    Clock& clock = CurrentClock();
    const uint32_t start = clock.TickCount();
    size_t done = 0;
    while (done < bytes.size()) {
        const std::ptrdiff_t n = Uninterrupted(
            [&] { return network.Send(Handle, bytes.data() + done, bytes.size() - done); });
        if (n > 0) {
            done += static_cast<size_t>(n);
            continue;
        }
        if (n < 0 && errno != EAGAIN) {
            Unsettled = true;
            return ClosedError(errno == EPIPE ? 0 : errno);
        }
        const uint32_t spent = clock.TickCount() - start;
        if (spent >= SendBoundMs) {
            Unsettled = true;
            return ETIMEDOUT;
        }
        if (Cancelled(Cancel)) {
            return ECANCELED;
        }
        network.Wait(Handle, WaitWritable,
                     static_cast<int>(std::min<uint32_t>(SendBoundMs - spent, WaitSliceMs)));
    }
    return 0;
}

// What has come is read without waiting, at most DiscardReadBytes of it: a peer that streams
// cannot hold the discard, and what it sends beyond meets the next request as a bad answer.
int TNetworkLine::Discard(TWireBytes& sent, TWireBytes& received) {
    int error = 0;
    const size_t start = received.size();
    const size_t dataBefore = Ready.size();
    for (size_t before = SIZE_MAX;
         error == 0 && received.size() != before && received.size() - start < DiscardReadBytes;) {
        before = received.size();
        error = ReceiveSome(received, 0);
    }
    if (Ready.size() != dataBefore) {
        // Data, not telnet's own talk, came after the attempt gave up: its answer, late.
        NoteLateAnswer(CurrentClock().TickCount());
    }
    Ready.clear();
    DropPartial();
    TWireBytes purge;
    BeforeRequest(purge);
    if (error == 0 && !purge.empty()) {
        error = SendWire(purge);
        if (error == 0) {
            sent += purge;
        }
    }
    return error;
}

// Bytes that come while a request is unanswered, after the master stopped reading for it, are
// its answer come late: the time from the request is the network's real delay (a tunnel's far
// side is not in the handshake that was measured), and every later reply waits as long.
void TNetworkLine::NoteLateAnswer(uint32_t now) {
    if (Awaiting && now - LastReadAt <= LateLookMs) {
        LateMs = std::max(LateMs, std::min(now - SentAt, TLineAddress::MostAllowanceMs));
    }
    Awaiting = false;
}

uint32_t TNetworkLine::NetworkAllowanceMs() const {
    const uint32_t network = Address.ReplyAllowanceMs ? *Address.ReplyAllowanceMs : 2 * RoundTripMs;
    return std::max(network, LateMs);
}

uint32_t TNetworkLine::Allowance() const {
    return NetworkAllowanceMs() + LastFrameWireMs;
}

std::string TNetworkLine::Description() const {
    const std::string allowance =
        Address.ReplyAllowanceMs ? Cp1251("задан в адресе") : Cp1251("две задержки");
    return Format(
        Cp1251("Сетевая линия %s: %s, задержка соединения %d мс, запас ответа %d мс (%s)"),
        LineKindName(Address.Kind), Address.Text.c_str(), static_cast<int>(RoundTripMs),
        static_cast<int>(NetworkAllowanceMs()), allowance.c_str());
}

// The printable part of what the far end said before any answer: a device server that refuses
// a second client says so in a line of text before it closes.
std::string TNetworkLine::RefusalText() const {
    if (Answered) {
        return {};
    }
    std::string text;
    size_t letters = 0;
    for (const char c : Heard) {
        const auto byte = static_cast<unsigned char>(c);
        if (std::isprint(byte) != 0) {
            text += c;
            letters += std::isalpha(byte) != 0 ? 1 : 0;
        } else if (!text.empty() && text.back() != ' ') {
            text += ' ';
        }
    }
    while (!text.empty() && text.back() == ' ') {
        text.pop_back();
    }
    return letters >= RefusalLetters ? text : std::string();
}

} // namespace dravik
