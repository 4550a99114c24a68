#include "link/NetworkSocket.h"

#include "link/LineErrors.h"
#include "platform/windows/base/WideText.h"
#include "platform/windows/base/WindowsError.h"
#include "platform/windows/link/NameService.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>

// winsock2.h first: windows.h, mstcpip.h and ws2tcpip.h build on it.
// clang-format off
#include <winsock2.h>
#include <mstcpip.h>
#include <windows.h>
#include <ws2tcpip.h>
// clang-format on

namespace dravik {

namespace {

// IPPROTO_TCP's TCP_MAXRT: the seconds a connection retransmits before it ends (Windows' own
// TCP_USER_TIMEOUT). The MinGW headers lack it.
constexpr int TcpMaxRetransmit = 5;
constexpr int MsPerSecond = 1000;

// SIO_TCP_INFO and its answer, version 0 (Windows 10 1703 and later): the MinGW headers give them
// only to builds for that version.
constexpr DWORD TcpInfoControl = _WSAIORW(IOC_VENDOR, 39);
struct TTcpInfo {
    ULONG State;
    ULONG Mss;
    ULONG64 ConnectionTimeMs;
    BOOLEAN TimestampsEnabled;
    ULONG RttUs;
    ULONG MinRttUs;
    ULONG BytesInFlight;
    ULONG Cwnd;
    ULONG SndWnd;
    ULONG RcvWnd;
    ULONG RcvBuf;
    ULONG64 BytesOut;
    ULONG64 BytesIn;
    ULONG BytesReordered;
    ULONG BytesRetrans;
    ULONG FastRetrans;
    ULONG DupAcksIn;
    ULONG TimeoutEpisodes;
    UCHAR SynRetrans;
};

// Winsock is started once, for the life of the process: 0 or the errno of why it could not be.
int StartWinsock() {
    static const int started = [] {
        WSADATA data{};
        const int error = ::WSAStartup(MAKEWORD(2, 2), &data);
        return error == 0 ? 0 : ErrnoOf(static_cast<uint32_t>(error));
    }();
    return started;
}

// -1 with errno set from the calling thread's last Winsock error; one that says "not now"
// becomes EAGAIN, as the line waits for it on both systems.
int Failed() {
    const int error = ::WSAGetLastError();
    errno = error == WSAEWOULDBLOCK ? EAGAIN : ErrnoOf(static_cast<uint32_t>(error));
    return -1;
}

SOCKET SystemSocket(TSocketHandle socket) {
    return static_cast<SOCKET>(socket);
}

// A look-up on a thread of its own, which its caller may stop waiting for: what it finds stays
// alive with whichever of the two ends last.
struct TLookUp {
    std::mutex Lock;
    std::condition_variable Ended;
    bool Done = false;
    int Error = 0;
    std::vector<TSocketAddress> Found;
};

// GetAddrInfoW's error as the line's: a name server that could not answer says nothing of the
// name; every other failure means the name gave no address.
int LookUpError(int error) {
    return error == WSATRY_AGAIN ? LineNameUnanswered : LineNameNotFound;
}

// Waits for the look-up in slices of CancelLookMs: 0 once it has ended, LineNameUnanswered once
// timeoutMs have passed, ECANCELED once cancelled.
int AwaitLookUp(TLookUp& lookUp, int timeoutMs, const TCancellation* cancellation) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    std::unique_lock lock(lookUp.Lock);
    while (!lookUp.Done) {
        if (cancellation != nullptr && cancellation->IsCancelled()) {
            return ECANCELED;
        }
        const auto now = std::chrono::steady_clock::now();
        if (now >= deadline) {
            return LineNameUnanswered;
        }
        const auto slice = std::min<std::chrono::steady_clock::duration>(
            deadline - now, std::chrono::milliseconds(NetworkSocket::CancelLookMs));
        lookUp.Ended.wait_for(lock, slice);
    }
    return 0;
}

} // namespace

// GetAddrInfoW cannot be bounded or stopped (GetAddrInfoExW's timeout and cancel are not there
// before Windows 8, and not under every name provider), so it runs on a detached thread and the
// caller waits for it in slices; a look-up given up finishes on its own and its result is
// dropped with it.
int NetworkSocket::Resolve(const std::string& host, uint16_t port,
                           std::vector<TSocketAddress>& found, int timeoutMs,
                           const TCancellation* cancellation) {
    found.clear();
    if (const int started = StartWinsock(); started != 0) {
        return started;
    }
    auto lookUp = std::make_shared<TLookUp>();
    NameService& names = CurrentNameService();
    try {
        std::thread([lookUp, &names, wideHost = Utf8ToWide(host), service = std::to_wstring(port)] {
            std::vector<TSocketAddress> addresses;
            const int error = names.LookUp(wideHost, service, addresses);
            const std::lock_guard lock(lookUp->Lock);
            lookUp->Error = error;
            lookUp->Found = std::move(addresses);
            lookUp->Done = true;
            lookUp->Ended.notify_all();
        }).detach();
    } catch (const std::system_error& failure) {
        return failure.code().value();
    }
    if (const int waited = AwaitLookUp(*lookUp, timeoutMs, cancellation); waited != 0) {
        return waited;
    }
    const std::lock_guard lock(lookUp->Lock);
    if (lookUp->Error != 0) {
        return LookUpError(lookUp->Error);
    }
    found = std::move(lookUp->Found);
    return 0;
}

// Non-blocking, as every wait of the line is a bounded select; not inherited, as SOCK_CLOEXEC.
TSocketHandle NetworkSocket::Open(const TSocketAddress& address) {
    if (const int started = StartWinsock(); started != 0) {
        errno = started;
        return NoSocket;
    }
    const SOCKET socket = ::socket(address.Family, SOCK_STREAM, IPPROTO_TCP);
    if (socket == INVALID_SOCKET) {
        return Failed();
    }
    u_long nonBlocking = 1;
    if (::ioctlsocket(socket, static_cast<long>(FIONBIO), &nonBlocking) != 0) {
        Failed();
        const int error = errno;
        ::closesocket(socket);
        errno = error;
        return NoSocket;
    }
    ::SetHandleInformation(reinterpret_cast<HANDLE>(socket), HANDLE_FLAG_INHERIT, 0);
    return static_cast<TSocketHandle>(socket);
}

int NetworkSocket::Connect(TSocketHandle socket, const TSocketAddress& address) {
    if (::connect(SystemSocket(socket), reinterpret_cast<const sockaddr*>(address.Bytes.data()),
                  static_cast<int>(address.Size)) == 0) {
        return 0;
    }
    const int error = ::WSAGetLastError();
    if (error == WSAEWOULDBLOCK || error == WSAEINPROGRESS) {
        errno = EINPROGRESS;
        return -1;
    }
    return Failed();
}

int NetworkSocket::ConnectResult(TSocketHandle socket, int& error) {
    int status = 0;
    int size = sizeof status;
    if (::getsockopt(SystemSocket(socket), SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&status),
                     &size) != 0) {
        return Failed();
    }
    error = status == 0 ? 0 : ErrnoOf(static_cast<uint32_t>(status));
    return 0;
}

int NetworkSocket::SetOption(TSocketHandle socket, TSocketOption option, int value) {
    const SOCKET s = SystemSocket(socket);
    int done = SOCKET_ERROR;
    switch (option) {
    case TSocketOption::NoDelay: {
        const BOOL on = value != 0 ? TRUE : FALSE;
        done = ::setsockopt(s, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&on),
                            sizeof on);
        break;
    }
    case TSocketOption::KeepAlive: {
        const BOOL on = value != 0 ? TRUE : FALSE;
        done = ::setsockopt(s, SOL_SOCKET, SO_KEEPALIVE, reinterpret_cast<const char*>(&on),
                            sizeof on);
        break;
    }
    case TSocketOption::UserTimeoutMs: {
        const DWORD seconds = static_cast<DWORD>((value + MsPerSecond - 1) / MsPerSecond);
        done = ::setsockopt(s, IPPROTO_TCP, TcpMaxRetransmit,
                            reinterpret_cast<const char*>(&seconds), sizeof seconds);
        break;
    }
    case TSocketOption::ResetOnClose: {
        const linger reset{static_cast<u_short>(value != 0 ? 1 : 0), 0};
        done = ::setsockopt(s, SOL_SOCKET, SO_LINGER, reinterpret_cast<const char*>(&reset),
                            sizeof reset);
        break;
    }
    }
    return done == 0 ? 0 : Failed();
}

// select rather than WSAPoll: WSAPoll of Windows before 10 2004 never reports a refused
// connection, which select shows among the exceptions.
int NetworkSocket::Wait(TSocketHandle socket, unsigned what, int timeoutMs) {
    const SOCKET s = SystemSocket(socket);
    fd_set readable;
    fd_set writable;
    fd_set failed;
    FD_ZERO(&readable);
    FD_ZERO(&writable);
    FD_ZERO(&failed);
    if ((what & WaitReadable) != 0) {
        FD_SET(s, &readable);
    }
    if ((what & WaitWritable) != 0) {
        FD_SET(s, &writable);
    }
    FD_SET(s, &failed);
    const int milliseconds = std::max(timeoutMs, 0);
    timeval wait{milliseconds / MsPerSecond, (milliseconds % MsPerSecond) * MsPerSecond};
    const int ready = ::select(0, &readable, &writable, &failed, &wait);
    if (ready == SOCKET_ERROR) {
        return Failed();
    }
    return ready > 0 ? 1 : 0;
}

std::ptrdiff_t NetworkSocket::Receive(TSocketHandle socket, void* data, size_t size) {
    const int count = static_cast<int>(std::min<size_t>(size, INT_MAX));
    const int n = ::recv(SystemSocket(socket), static_cast<char*>(data), count, 0);
    return n == SOCKET_ERROR ? Failed() : n;
}

std::ptrdiff_t NetworkSocket::Send(TSocketHandle socket, const void* data, size_t size) {
    const int count = static_cast<int>(std::min<size_t>(size, INT_MAX));
    const int n = ::send(SystemSocket(socket), static_cast<const char*>(data), count, 0);
    return n == SOCKET_ERROR ? Failed() : n;
}

// Windows keeps no count of what is queued on a connection (no SIOCOUTQ); SIO_TCP_INFO's bytes
// in flight, sent and not acknowledged, are the nearest. Where it is missing (before Windows 10
// 1703) the count is unknown and the caller resets the connection, as it does whenever it cannot
// tell that nothing is held.
int NetworkSocket::QueuedBytes(TSocketHandle socket, int& count) {
    DWORD version = 0;
    TTcpInfo info{};
    DWORD returned = 0;
    if (::WSAIoctl(SystemSocket(socket), TcpInfoControl, &version, sizeof version, &info,
                   sizeof info, &returned, nullptr, nullptr) != 0) {
        return Failed();
    }
    count = static_cast<int>(std::min<ULONG>(info.BytesInFlight, INT_MAX));
    return 0;
}

int NetworkSocket::Close(TSocketHandle socket) {
    return ::closesocket(SystemSocket(socket)) == 0 ? 0 : Failed();
}

} // namespace dravik
