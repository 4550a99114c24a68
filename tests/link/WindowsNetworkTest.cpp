// The network lines over Winsock against a peer on loopback inside this program: the exchange,
// the far end's close, a refused connection and the cancellation of a look-up or a connect that
// is under way.
#include "base/Cancellation.h"
#include "link/LineAddress.h"
#include "link/LineErrors.h"
#include "link/ModbusTcpLine.h"
#include "link/NetworkSocket.h"
#include "link/TcpLine.h"
#include "platform/windows/link/NameService.h"

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <winsock2.h>

#include <gtest/gtest.h>

namespace dravik::test {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

const std::string Request("\x20\x03\x00\x20\x00\x01\x83\x71", 8);
const std::string Reply("\x20\x03\x02\x00\x01\xC5\x83", 7);
const std::string MbapRequestTail("\x00\x00\x00\x06\x20\x03\x00\x20\x00\x01", 10);
const std::string MbapReplyTail("\x00\x00\x00\x05\x20\x03\x02\x00\x01", 9);

// Winsock for the peers, once for the program.
void StartWinsock() {
    static const bool started = [] {
        WSADATA data{};
        return ::WSAStartup(MAKEWORD(2, 2), &data) == 0;
    }();
    ASSERT_TRUE(started);
}

sockaddr_in Loopback(uint16_t port) {
    sockaddr_in at{};
    at.sin_family = AF_INET;
    at.sin_port = htons(port);
    at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return at;
}

uint16_t PortOf(SOCKET listener) {
    sockaddr_in at{};
    int size = sizeof at;
    ::getsockname(listener, reinterpret_cast<sockaddr*>(&at), &size);
    return ntohs(at.sin_port);
}

// Reads until count bytes have come, the far end closed or failed, or 5 s passed.
std::string ReceiveBytes(SOCKET socket, size_t count) {
    std::string got;
    const auto deadline = Clock::now() + 5s;
    while (got.size() < count && Clock::now() < deadline) {
        char bytes[64];
        const int n =
            ::recv(socket, bytes, static_cast<int>(std::min(sizeof bytes, count - got.size())), 0);
        if (n <= 0) {
            break;
        }
        got.append(bytes, static_cast<size_t>(n));
    }
    return got;
}

void SendBytes(SOCKET socket, const std::string& bytes) {
    ::send(socket, bytes.data(), static_cast<int>(bytes.size()), 0);
}

// A listener on 127.0.0.1 that takes one connection and hands it to its handler on a thread of
// its own.
class TLoopbackPeer {
public:
    explicit TLoopbackPeer(std::function<void(SOCKET)> handler) {
        StartWinsock();
        Listener = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
        const sockaddr_in at = Loopback(0);
        ::bind(Listener, reinterpret_cast<const sockaddr*>(&at), sizeof at);
        ::listen(Listener, 1);
        Port = PortOf(Listener);
        Serving = std::thread([this, serve = std::move(handler)] {
            const SOCKET connection = ::accept(Listener, nullptr, nullptr);
            if (connection != INVALID_SOCKET) {
                serve(connection);
                ::closesocket(connection);
            }
        });
    }
    ~TLoopbackPeer() {
        ::closesocket(Listener); // ends an accept still waiting
        Serving.join();
    }
    TLoopbackPeer(const TLoopbackPeer&) = delete;
    TLoopbackPeer& operator=(const TLoopbackPeer&) = delete;

    std::string Address(const char* scheme) const {
        return std::string(scheme) + "://127.0.0.1:" + std::to_string(Port);
    }

private:
    SOCKET Listener = INVALID_SOCKET;
    uint16_t Port = 0;
    std::thread Serving;
};

template <typename Line>
std::unique_ptr<TLine> LineTo(const std::string& address) {
    const auto parsed = ParseLineAddress(address);
    EXPECT_TRUE(parsed.has_value()) << address;
    return std::make_unique<Line>(*parsed);
}

int Open(TLine& line, const TCancellation* cancellation = nullptr) {
    TWireBytes sent;
    TWireBytes received;
    return line.Open(TDcb(), cancellation, sent, received);
}

int Write(TLine& line, const std::string& frame, TWireBytes& wire) {
    return line.Write(reinterpret_cast<const uint8_t*>(frame.data()), frame.size(), wire);
}

// Reads up to count bytes for at most 2 s: the error the line ended with, 0 otherwise.
int ReadAnswer(TLine& line, size_t count, std::string& answer, TWireBytes& wire) {
    const auto deadline = Clock::now() + 2s;
    int error = 0;
    while (error == 0 && answer.size() < count && Clock::now() < deadline) {
        uint8_t bytes[64] = {};
        size_t transferred = 0;
        error = line.Read(bytes, count - answer.size(), transferred, wire, 20);
        answer.append(reinterpret_cast<const char*>(bytes), transferred);
    }
    return error;
}

// A gateway's answer to the request's transaction becomes the controller's RTU frame, and the
// wire bytes are the MBAP ones, as on every system.
TEST(WindowsNetworkTest, AModbusTcpLineExchangesWithAGateway) {
    TLoopbackPeer gateway([](SOCKET socket) {
        const std::string asked = ReceiveBytes(socket, 12);
        if (asked.size() == 12 && asked.substr(2) == MbapRequestTail) {
            SendBytes(socket, asked.substr(0, 2) + MbapReplyTail);
        }
        ReceiveBytes(socket, 1); // until the line closes
    });
    const auto line = LineTo<TModbusTcpLine>(gateway.Address("modbus-tcp"));
    ASSERT_EQ(Open(*line), 0);
    TWireBytes sent;
    ASSERT_EQ(Write(*line, Request, sent), 0);
    EXPECT_EQ(sent.substr(2), MbapRequestTail);
    std::string answer;
    TWireBytes received;
    EXPECT_EQ(ReadAnswer(*line, Reply.size(), answer, received), 0);
    EXPECT_EQ(answer, Reply);
    EXPECT_EQ(received, sent.substr(0, 2) + MbapReplyTail);
    line->Close();
}

// The far end's close: before any answer it is a close, after answers the exchange was lost.
TEST(WindowsNetworkTest, TheFarEndsCloseEndsTheLineWithItsOwnCode) {
    struct Case {
        bool Answers;
        int Code;
    };
    for (const Case& c : {Case{false, LineClosedByServer}, Case{true, LineLostByServer}}) {
        SCOPED_TRACE(c.Answers);
        const bool answers = c.Answers;
        TLoopbackPeer server([answers](SOCKET socket) {
            if (ReceiveBytes(socket, Request.size()) == Request && answers) {
                SendBytes(socket, Reply);
                ReceiveBytes(socket, Request.size());
            }
        });
        const auto line = LineTo<TTcpLine>(server.Address("tcp"));
        ASSERT_EQ(Open(*line), 0);
        TWireBytes wire;
        std::string answer;
        if (answers) {
            ASSERT_EQ(Write(*line, Request, wire), 0);
            ASSERT_EQ(ReadAnswer(*line, Reply.size(), answer, wire), 0);
            ASSERT_EQ(answer, Reply);
            answer.clear();
        }
        ASSERT_EQ(Write(*line, Request, wire), 0);
        EXPECT_EQ(ReadAnswer(*line, Reply.size(), answer, wire), c.Code);
    }
}

// The system's network that notes whether a close was asked to reset the connection, and says
// what is queued as a given system would: nothing, or that it cannot tell.
class ResetWatch : public NetworkSocket {
public:
    explicit ResetWatch(bool queueKnown) : QueueKnown(queueKnown) {}

    int SetOption(TSocketHandle socket, TSocketOption option, int value) override {
        Reset = Reset || (option == TSocketOption::ResetOnClose && value != 0);
        return NetworkSocket::SetOption(socket, option, value);
    }
    int QueuedBytes(TSocketHandle, int& count) override {
        count = 0;
        return QueueKnown ? 0 : -1;
    }

    bool Reset = false;

private:
    bool QueueKnown;
};

// A connection closes in order only when its last request was answered and the system says it
// holds nothing: an unanswered request, or a queue the system cannot count (SIO_TCP_INFO is
// missing before Windows 10 1703), ends it with a reset, so nothing queued goes out later. Wine
// closes in order whatever the linger says, so the seam, not the peer, shows the reset here.
TEST(WindowsNetworkTest, AConnectionLeftWithoutItsAnswerEndsWithAReset) {
    struct Case {
        bool Answers;
        bool QueueKnown;
        bool Reset;
    };
    for (const Case& c :
         {Case{true, true, false}, Case{false, true, true}, Case{true, false, true}}) {
        SCOPED_TRACE(std::to_string(c.Answers) + std::to_string(c.QueueKnown));
        const bool answers = c.Answers;
        TLoopbackPeer server([answers](SOCKET socket) {
            if (ReceiveBytes(socket, Request.size()) == Request && answers) {
                SendBytes(socket, Reply);
            }
            ReceiveBytes(socket, 1); // until the line closes
        });
        ResetWatch watch(c.QueueKnown);
        const ScopedNetworkSocket seam(watch);
        const auto line = LineTo<TTcpLine>(server.Address("tcp"));
        ASSERT_EQ(Open(*line), 0);
        TWireBytes wire;
        ASSERT_EQ(Write(*line, Request, wire), 0);
        std::string answer;
        ReadAnswer(*line, answers ? Reply.size() : 0, answer, wire);
        line->Close();
        EXPECT_EQ(watch.Reset, c.Reset);
    }
}

TEST(WindowsNetworkTest, AConnectionNobodyListensForIsRefused) {
    StartWinsock();
    const SOCKET probe = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    const sockaddr_in at = Loopback(0);
    ::bind(probe, reinterpret_cast<const sockaddr*>(&at), sizeof at);
    const uint16_t port = PortOf(probe);
    ::closesocket(probe);
    const auto line = LineTo<TTcpLine>("tcp://127.0.0.1:" + std::to_string(port));
    EXPECT_EQ(Open(*line), ECONNREFUSED);
}

// A name server that never answers: the look-up's thread waits until the program ends. It lives
// as long as the program, since a look-up given up still runs on it.
class SilentNameService : public NameService {
public:
    int LookUp(const std::wstring&, const std::wstring&, std::vector<TSocketAddress>&) override {
        std::this_thread::sleep_for(1h);
        return WSATRY_AGAIN;
    }
};

SilentNameService& Silent() {
    static auto* silent = new SilentNameService;
    return *silent;
}

// Cancels after delay on a thread of its own.
class TLateCancel {
public:
    explicit TLateCancel(std::chrono::milliseconds delay)
        : User([this, delay] {
              std::this_thread::sleep_for(delay);
              Cancellation.Cancel();
          }) {}
    ~TLateCancel() { User.join(); }
    TLateCancel(const TLateCancel&) = delete;
    TLateCancel& operator=(const TLateCancel&) = delete;

    TCancellation Cancellation;

private:
    std::thread User;
};

// The look-up's bound and the user's cancellation both end a wait for a name server that never
// answers, the cancellation within a slice of its wait.
TEST(WindowsNetworkTest, ALookUpEndsAtItsBoundOrOnTheCancellation) {
    const ScopedNameService names(Silent());
    std::vector<TSocketAddress> found;
    auto start = Clock::now();
    EXPECT_EQ(SystemNetworkSocket().Resolve("gw.example", 502, found, 200, nullptr),
              LineNameUnanswered);
    EXPECT_GE(Clock::now() - start, 200ms);
    EXPECT_LT(Clock::now() - start, 1s);

    const auto line = LineTo<TTcpLine>("tcp://gw.example:4001");
    TLateCancel user(100ms);
    start = Clock::now();
    EXPECT_EQ(Open(*line, &user.Cancellation), ECANCELED);
    EXPECT_LT(Clock::now() - start, 100ms + 10 * NetworkSocket::CancelLookMs * 1ms);
}

// A connect that the far end does not take (its backlog is full, so its handshake goes
// unanswered, as Linux under Wine leaves it) ends on the cancellation, well before the
// connection's bound. A system that refuses a connection its backlog has no room for shows no
// connect under way.
TEST(WindowsNetworkTest, ACancellationEndsAConnectUnderWay) {
    StartWinsock();
    const SOCKET listener = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    const sockaddr_in at = Loopback(0);
    ::bind(listener, reinterpret_cast<const sockaddr*>(&at), sizeof at);
    ::listen(listener, 0);
    const sockaddr_in to = Loopback(PortOf(listener));
    std::vector<SOCKET> queued; // never accepted: they fill the backlog
    for (int i = 0; i < 4; ++i) {
        const SOCKET client = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
        u_long nonBlocking = 1;
        ::ioctlsocket(client, static_cast<long>(FIONBIO), &nonBlocking);
        ::connect(client, reinterpret_cast<const sockaddr*>(&to), sizeof to);
        queued.push_back(client);
    }
    std::this_thread::sleep_for(100ms);
    const auto line = LineTo<TTcpLine>("tcp://127.0.0.1:" + std::to_string(PortOf(listener)));
    TLateCancel user(300ms);
    const auto start = Clock::now();
    const int opened = Open(*line, &user.Cancellation);
    const auto spent = Clock::now() - start;
    for (const SOCKET client : queued) {
        ::closesocket(client);
    }
    ::closesocket(listener);
    if (opened == ECONNREFUSED) {
        GTEST_SKIP() << "this system refuses a connection its listener's backlog has no room for";
    }
    EXPECT_EQ(opened, ECANCELED);
    EXPECT_LT(spent, 300ms + 10 * NetworkSocket::CancelLookMs * 1ms);
}

} // namespace
} // namespace dravik::test
