// Network lines against scripted TCP peers on loopback: the failures a technician meets at a
// device server, each ending within its bound with its own code and message.
#include "link/NetworkLine.h"

#include "LinkTestSupport.h"
#include "base/Cancellation.h"
#include "link/ComPortChannel.h"
#include "link/LineErrors.h"
#include "link/NetworkSocket.h"
#include "link/PortFailure.h"
#include "support/Messages.h"
#include "support/TcpPeer.h"

#include <cerrno>
#include <chrono>
#include <sys/socket.h>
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

std::unique_ptr<TComPortChannel> Channel(const std::string& address) {
    auto channel = std::make_unique<TComPortChannel>(Port, true, FixedDevice(address));
    channel->Dcb = TerminalLine();
    return channel;
}

// Opens, sends the request and reads an answer: the code the line ended with, 0 when it
// answered, 1 when it stayed silent, or the open's failure.
int Exchange(const std::string& address, std::string* message = nullptr) {
    auto channel = Channel(address);
    try {
        channel->Open();
        channel->Purge();
        channel->Write(reinterpret_cast<const uint8_t*>(Request.data()),
                       static_cast<int32_t>(Request.size()), true);
        uint8_t answer[16] = {};
        int32_t received = 0;
        const bool whole =
            channel->Read(answer, static_cast<int32_t>(Reply.size()), received, ReplyMs, true);
        if (message != nullptr) {
            *message = channel->Status().Message;
        }
        if (!channel->Status().Success) {
            return -channel->Status().Code;
        }
        return whole ? 0 : 1;
    } catch (const TPortFailure& failure) {
        if (message != nullptr) {
            *message = failure.what();
        }
        return failure.SystemError();
    }
}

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
    auto channel = Channel(Address("tcp", peer.Port()));
    channel->Cancellation = &cancellation;
    channel->Open();
    ASSERT_TRUE(channel->Write(reinterpret_cast<const uint8_t*>(Request.data()),
                               static_cast<int32_t>(Request.size()), true));
    uint8_t answer[16] = {};
    int32_t received = 0;
    // A reply time far beyond any test: only the cancellation can end the read.
    EXPECT_THROW(channel->Read(answer, 7, received, 3600000, true), TCancelled);
    EXPECT_NE(ReadBytes("port5.log").find(W("Прервано пользователем")), std::string::npos);
}

// A connection that takes no more bytes (a full window on a stalled device server): the frame's
// send waits up to its bound, and a cancellation from another thread ends it sooner.
class FullConnection : public NetworkSocket {
public:
    ssize_t Send(int, const void*, size_t, int) override {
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
    auto channel = Channel(Address("tcp", peer.Port()));
    channel->Cancellation = &cancellation;
    channel->Open();
    FullConnection full;
    const ScopedNetworkSocket useFull(full);
    std::thread user([&cancellation] {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        cancellation.Cancel();
    });
    const auto start = std::chrono::steady_clock::now();
    EXPECT_THROW(channel->Write(reinterpret_cast<const uint8_t*>(Request.data()),
                                static_cast<int32_t>(Request.size()), true),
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
