// Network lines against scripted TCP peers on loopback: the failures a technician meets at a
// device server, each ending within its bound with its own code and message.
#include "link/NetworkLine.h"

#include "LinkTestSupport.h"
#include "base/Cancellation.h"
#include "link/ComPortChannel.h"
#include "link/LineAddress.h"
#include "link/LineErrors.h"
#include "link/LineFactory.h"
#include "link/NetworkSocket.h"
#include "link/PortFailure.h"
#include "support/Messages.h"
#include "support/TcpPeer.h"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <net/if.h>
#include <netinet/in.h>
#include <optional>
#include <poll.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include <gtest/gtest.h>

namespace dravik::test {
namespace {

constexpr int32_t Port = 5;
constexpr uint32_t ReplyMs = 500;
const std::string Request("\x20\x03\x00\x20\x00\x01\x83\x71", 8);
const std::string Reply("\x20\x03\x02\x00\x01\xC5\x83", 7);

std::string Address(const char* scheme, uint16_t port) {
    return std::string(scheme) + "://127.0.0.1:" + std::to_string(port);
}

std::unique_ptr<TComPortChannel> Channel(const std::string& address,
                                         const TCancellation* cancellation = nullptr) {
    return std::make_unique<TComPortChannel>(TChannelSetup{.Port = Port,
                                                           .Resolver = FixedDevice(address),
                                                           .Dcb = TerminalLine(),
                                                           .Cancellation = cancellation});
}

// Opens, sends the request and reads an answer: the code the line ended with, 0 when it
// answered, 1 when it stayed silent, or the open's failure.
int Exchange(const std::string& address, std::string* message = nullptr) {
    auto channel = Channel(address);
    try {
        channel->Open();
        channel->Purge();
        channel->Write(reinterpret_cast<const uint8_t*>(Request.data()),
                       static_cast<int32_t>(Request.size()));
        uint8_t answer[16] = {};
        const auto count = static_cast<int32_t>(Reply.size());
        const bool whole = channel->Read(answer, count, ReplyMs) == count;
        if (message != nullptr) {
            *message = channel->Status().Message;
        }
        return whole ? 0 : 1;
    } catch (const TPortFailure& failure) {
        if (message != nullptr) {
            *message = failure.what();
        }
        return failure.SystemError();
    }
}

bool Ask(TComPortChannel& channel, uint32_t replyMs = ReplyMs) {
    channel.Write(reinterpret_cast<const uint8_t*>(Request.data()),
                  static_cast<int32_t>(Request.size()));
    uint8_t answer[16] = {};
    const auto count = static_cast<int32_t>(Reply.size());
    return channel.Read(answer, count, replyMs) == count;
}

// How the peer saw the connection end: 0 for an orderly close, else its read's errno.
int HowItEnded(int socket) {
    constexpr int LookMs = 100;
    constexpr int WaitMs = 5000;
    pollfd wait{socket, POLLIN, 0};
    for (int spent = 0; spent < WaitMs && ::poll(&wait, 1, LookMs) == 0; spent += LookMs) {
    }
    char byte = 0;
    const ssize_t n = ::recv(socket, &byte, 1, MSG_DONTWAIT);
    return n == 0 ? 0 : n < 0 ? errno : -1;
}

// A name server that never answers: every look-up runs out.
class SilentNameServer : public NetworkSocket {
public:
    int Resolve(const std::string&, uint16_t, std::vector<TSocketAddress>&, int,
                const TCancellation*) override {
        return LineNameUnanswered;
    }
};

// The system's network, but the kernel says it still holds bytes the far end has not
// acknowledged (requests of earlier attempts, behind a network that went away).
class HeldQueue : public NetworkSocket {
public:
    int QueuedBytes(TSocketHandle, int& count) override {
        count = 1;
        return 0;
    }
};

class NetworkLineTest : public ::testing::Test {
protected:
    TempDir Directory;
};

TEST_F(NetworkLineTest, AnswersThroughARawStream) {
    TcpPeer peer([](int socket, const std::atomic<bool>&) {
        if (ReceiveUntil(socket, Request, 5000).find(Request) != std::string::npos) {
            SendAll(socket, Reply);
        }
        ReceiveFor(socket, 1000);
    });
    EXPECT_EQ(Exchange(Address("tcp", peer.Port())), 0);
    const std::string log = ReadBytes("port5.log");
    EXPECT_NE(log.find(W("Соединение с tcp://127.0.0.1:")), std::string::npos);
    EXPECT_NE(log.find(W("Сетевая линия TCP: tcp://127.0.0.1:")), std::string::npos);
    EXPECT_NE(log.find("< 20 03 00 20 00 01 83 71"), std::string::npos);
    EXPECT_NE(log.find("> 20 03 02 00 01 C5 83"), std::string::npos);
}

TEST_F(NetworkLineTest, EachFailureEndsWithItsOwnCode) {
    const uint16_t nobody = FreeLoopbackPort();
    TcpPeer closing([](int, const std::atomic<bool>&) {});
    TcpPeer banner(
        [](int socket, const std::atomic<bool>&) { SendAll(socket, "Port already in use\r\n"); });
    TcpPeer resetting([](int socket, const std::atomic<bool>&) {
        ReceiveUntil(socket, Request, 5000);
        SendAll(socket, Reply.substr(0, 3));
        const linger abort{1, 0};
        ::setsockopt(socket, SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
    });
    TcpPeer silent([](int socket, const std::atomic<bool>& stopping) {
        while (!stopping && ReceiveFor(socket, 100).empty()) {
        }
        ReceiveFor(socket, 2000);
    });
    // Takes the port control, then one subnegotiation that never ends.
    TcpPeer endless([](int socket, const std::atomic<bool>& stopping) {
        SendAll(socket, std::string("\xFF\xFD\x2C\xFF\xFA\x2C", 6));
        while (!stopping && SendAll(socket, std::string(512, 'x'))) {
        }
    });
    // Takes the port control, then talks without end as a port bridged to a busy bus would.
    TcpPeer talking([](int socket, const std::atomic<bool>& stopping) {
        SendAll(socket, std::string("\xFF\xFD\x2C", 3));
        while (!stopping && SendAll(socket, std::string(512, 'x'))) {
        }
    });
    struct Case {
        std::string Address;
        std::vector<int> Codes; // any of them
        const char* Says;
    };
    const Case cases[] = {
        {Address("tcp", nobody), {ECONNREFUSED}, "127.0.0.1"},
        {"tcp://dravik-nowhere.invalid:4001", {LineNameNotFound}, "имя узла не найдено"},
        {Address("tcp", closing.Port()), {LineClosedByServer, ECONNRESET}, "COM5 (tcp://"},
        {Address("rfc2217", banner.Port()),
         {LineRefusedByServer},
         "сервер отказал в соединении: «Port already in use»"},
        {Address("tcp", resetting.Port()), {ECONNRESET, LineClosedByServer}, "COM5 (tcp://"},
        {Address("tcp", silent.Port()), {1}, ""},
        {Address("rfc2217", endless.Port()),
         {LineEndlessNegotiation},
         "сервер шлёт байты без конца, не закончив согласование RFC 2217"},
        {Address("rfc2217", talking.Port()),
         {LineEndlessNegotiation},
         "сервер шлёт байты без конца, не закончив согласование RFC 2217"},
        {"tcp://127.0.0.1", {LineBadAddress}, "адрес линии не разобран (нет порта 1..65535)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Address);
        std::string message;
        const int code = Exchange(c.Address, &message);
        EXPECT_NE(std::find(c.Codes.begin(), c.Codes.end(), code), c.Codes.end()) << code;
        EXPECT_NE(message.find(W(c.Says)), std::string::npos) << message;
    }
}

// A connection whose last request went unanswered, or that still holds bytes the far end has not
// acknowledged, ends with a reset: what is queued on it is dropped, not sent after the program
// gave up. One that got its answer and holds nothing closes in order.
TEST_F(NetworkLineTest, AConnectionLeftWithoutItsAnswerEndsWithAReset) {
    struct Case {
        bool Answers;
        bool Held;
        int Ended;
    };
    for (const Case& c :
         {Case{true, false, 0}, Case{false, false, ECONNRESET}, Case{true, true, ECONNRESET}}) {
        SCOPED_TRACE(std::to_string(c.Answers) + std::to_string(c.Held));
        const bool answers = c.Answers;
        HeldQueue held;
        std::optional<ScopedNetworkSocket> seam;
        if (c.Held) {
            seam.emplace(held);
        }
        std::atomic<int> ended{-2};
        {
            TcpPeer peer([&](int socket, const std::atomic<bool>&) {
                ReceiveUntil(socket, Request, 5000);
                if (answers) {
                    SendAll(socket, Reply);
                }
                ended = HowItEnded(socket);
            });
            auto channel = Channel(Address("tcp", peer.Port()));
            channel->Open();
            EXPECT_EQ(Ask(*channel, answers ? ReplyMs : 50), answers);
            channel.reset();
        }
        EXPECT_EQ(ended, c.Ended);
    }
}

// A server that answered and then closed (a device server rebooting) lost the exchange: it did
// not refuse us, and the message says so.
TEST_F(NetworkLineTest, AServerThatClosesAfterItAnsweredLosesTheExchange) {
    TcpPeer peer([](int socket, const std::atomic<bool>&) {
        ReceiveUntil(socket, Request, 5000);
        SendAll(socket, Reply);
        ReceiveUntil(socket, Request, 5000);
    });
    auto channel = Channel(Address("tcp", peer.Port()));
    channel->Open();
    ASSERT_TRUE(Ask(*channel));
    EXPECT_THROW(Ask(*channel), TPortFailure);
    EXPECT_EQ(-channel->Status().Code, LineLostByServer);
    EXPECT_NE(channel->Status().Message.find(W("сервер закрыл соединение во время обмена")),
              std::string::npos)
        << channel->Status().Message;
}

// A banner in another alphabet is no answer: the close after it is a close before any answer,
// though without four Latin letters there is nothing to quote.
TEST_F(NetworkLineTest, ABannerInAnotherAlphabetIsNoAnswer) {
    TcpPeer peer([](int socket, const std::atomic<bool>&) {
        ReceiveUntil(socket, Request, 5000);
        SendAll(socket, "Порт занят\r\n");
    });
    auto channel = Channel(Address("tcp", peer.Port()));
    channel->Open();
    channel->Write(reinterpret_cast<const uint8_t*>(Request.data()),
                   static_cast<int32_t>(Request.size()));
    uint8_t answer[64] = {};
    EXPECT_THROW(channel->Read(answer, sizeof answer, ReplyMs), TPortFailure);
    EXPECT_EQ(-channel->Status().Code, LineClosedByServer) << channel->Status().Message;
}

// A name server that does not answer says nothing of the name: the message tells which it was.
TEST_F(NetworkLineTest, ANameServerThatDoesNotAnswerIsNoUnknownName) {
    SilentNameServer names;
    const ScopedNetworkSocket seam(names);
    std::string message;
    EXPECT_EQ(Exchange("tcp://gw.example:4001", &message), LineNameUnanswered);
    EXPECT_NE(message.find(W("сервер имён не ответил")), std::string::npos) << message;
}

// What a look-up in a namespace of its own with a name server that never answers gave:
// 0 when the cancellation ended it, NoNamespace when the namespace could not be made.
constexpr int NoNamespace = 77;

// In this process's own network and mount namespaces: loopback up, a name server on it that
// takes every question and answers none, and a resolv.conf that names it.
int LookUpBeforeASilentNameServer() {
    if (::unshare(CLONE_NEWNS | CLONE_NEWNET) != 0 ||
        ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
        return NoNamespace;
    }
    const int control = ::socket(AF_INET, SOCK_DGRAM, 0);
    ifreq loopback{};
    std::strcpy(loopback.ifr_name, "lo");
    ::ioctl(control, SIOCGIFFLAGS, &loopback);
    loopback.ifr_flags = static_cast<short>(loopback.ifr_flags | IFF_UP);
    const int names = ::socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in at{};
    at.sin_family = AF_INET;
    at.sin_port = htons(53);
    at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    char conf[] = "/tmp/dravik-resolv-XXXXXX";
    const int file = ::mkstemp(conf);
    const std::string line = "nameserver 127.0.0.1\n";
    const bool ready =
        ::ioctl(control, SIOCSIFFLAGS, &loopback) == 0 &&
        ::bind(names, reinterpret_cast<const sockaddr*>(&at), sizeof at) == 0 && file >= 0 &&
        ::write(file, line.data(), line.size()) == static_cast<ssize_t>(line.size()) &&
        ::mount(conf, "/etc/resolv.conf", nullptr, MS_BIND, nullptr) == 0;
    if (file >= 0) {
        ::unlink(conf); // the mount holds the file; nothing is left in /tmp whatever happened
    }
    if (!ready) {
        return NoNamespace;
    }
    TCancellation cancellation;
    std::thread user([&cancellation] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        cancellation.Cancel();
    });
    std::vector<TSocketAddress> found;
    const int resolved =
        SystemNetworkSocket().Resolve("controller.example", 4001, found, 60000, &cancellation);
    user.join();
    return resolved == ECANCELED ? 0 : 1;
}

// A look-up that its name server leaves unanswered ends on the user's cancellation, not after
// its bound: Ctrl+C or «Прервать» while a name is being looked up stops the command.
TEST(NameLookUpTest, ACancellationEndsALookUpThatIsNeverAnswered) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "a namespace of the test's own needs root";
    }
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::_exit(LookUpBeforeASilentNameServer());
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    if (WEXITSTATUS(status) == NoNamespace) {
        GTEST_SKIP() << "this machine gives the test no namespace of its own";
    }
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the look-up ran out its bound";
}

// A device server that confirms the COM-port settings, then answers every request with a
// modem-state notice alone, 300 ms late: telnet's own talk, no data.
void NoticesOnly(int socket, const std::atomic<bool>& stopping) {
    std::string confirmations("\xFF\xFD\x2C", 3); // it takes the port control
    for (const std::string& setting :
         {std::string("\x65\x00\x00\x4B\x00", 5), std::string("\x66\x08"), std::string("\x67\x01"),
          std::string("\x68\x01"), std::string("\x69\x01")}) {
        confirmations += std::string("\xFF\xFA\x2C", 3) + setting + "\xFF\xF0";
    }
    SendAll(socket, confirmations);
    while (!stopping) {
        if (ReceiveUntil(socket, Request, 200).find(Request) != std::string::npos) {
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            SendAll(socket, std::string("\xFF\xFA\x2C\x6B\x00\xFF\xF0", 7));
        }
    }
}

// Only data that comes after its attempt gave up is a late answer: telnet's talk in the purge
// says nothing of how long answers take, and leaves the reply allowance as it was.
TEST_F(NetworkLineTest, TelnetTalkInAPurgeIsNoLateAnswer) {
    TcpPeer server(NoticesOnly);
    const std::unique_ptr<TLine> line =
        MakeLine(*ParseLineAddress(Address("rfc2217", server.Port())));
    TWireBytes sent;
    TWireBytes received;
    ASSERT_EQ(line->Open(TerminalLine(), nullptr, sent, received), 0);
    ASSERT_EQ(line->Write(reinterpret_cast<const uint8_t*>(Request.data()), Request.size(), sent),
              0);
    uint8_t answer[16] = {};
    size_t transferred = 0;
    ASSERT_EQ(line->Read(answer, sizeof answer, transferred, received, 100), 0);
    const uint32_t allowance = line->Allowance();
    std::this_thread::sleep_for(std::chrono::milliseconds(500)); // the notice comes meanwhile
    received.clear();
    ASSERT_EQ(line->Discard(sent, received), 0);
    EXPECT_EQ(line->Allowance(), allowance) << received.size() << " bytes in the purge";
}

// A read on a silent connection stops when the command is cancelled, as on a serial line: the
// peer cancels once the request has reached it, and the read then waits no longer.
TEST_F(NetworkLineTest, ACancelledCommandStopsAReadOnASilentConnection) {
    TCancellation cancellation;
    TcpPeer peer([&cancellation](int socket, const std::atomic<bool>& stopping) {
        ReceiveUntil(socket, Request, 5000);
        cancellation.Cancel();
        while (!stopping && !ReceiveFor(socket, 100).empty()) {
        }
    });
    auto channel = Channel(Address("tcp", peer.Port()), &cancellation);
    channel->Open();
    channel->Write(reinterpret_cast<const uint8_t*>(Request.data()),
                   static_cast<int32_t>(Request.size()));
    uint8_t answer[16] = {};
    // A reply time far beyond any test: only the cancellation can end the read.
    EXPECT_THROW(channel->Read(answer, 7, 3600000), TCancelled);
    EXPECT_NE(ReadBytes("port5.log").find(W("Прервано пользователем")), std::string::npos);
}

// A connection that takes no more bytes (a full window on a stalled device server): the frame's
// send waits up to its bound, and a cancellation from another thread ends it sooner.
class FullConnection : public NetworkSocket {
public:
    std::ptrdiff_t Send(TSocketHandle, const void*, size_t) override {
        errno = EAGAIN;
        return -1;
    }
};

TEST_F(NetworkLineTest, ACancelledCommandStopsASendTheConnectionDoesNotTake) {
    TcpPeer peer([](int socket, const std::atomic<bool>& stopping) {
        while (!stopping) {
            ReceiveFor(socket, 100);
        }
    });
    TCancellation cancellation;
    auto channel = Channel(Address("tcp", peer.Port()), &cancellation);
    channel->Open();
    FullConnection full;
    const ScopedNetworkSocket useFull(full);
    std::thread user([&cancellation] {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        cancellation.Cancel();
    });
    const auto start = std::chrono::steady_clock::now();
    EXPECT_THROW(channel->Write(reinterpret_cast<const uint8_t*>(Request.data()),
                                static_cast<int32_t>(Request.size())),
                 TCancelled);
    user.join();
    // Well inside the send's bound, which only a cancellation ends sooner.
    EXPECT_LT(std::chrono::steady_clock::now() - start,
              std::chrono::milliseconds(TNetworkLine::SendBoundMs * 9 / 10));
    channel.reset();
    EXPECT_NE(ReadBytes("port5.log").find(W("Прервано пользователем")), std::string::npos);
}

} // namespace
} // namespace dravik::test
