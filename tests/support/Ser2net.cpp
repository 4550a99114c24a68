/*
 * Runs ser2net as a child process for the life of a Ser2net object, proxying a serial device to a
 * loopback port. The constructor takes a free port and writes the YAML configuration into the
 * object's temporary folder, next to the pid file it names. It then forks and execs the program
 * and connects to the port repeatedly until something answers or the deadline passes. The
 * destructor sends SIGTERM and waits for the child.
 */
#include "support/Ser2net.h"

#include "support/TcpPeer.h"

#include <chrono>
#include <csignal>
#include <fstream>
#include <netinet/in.h>
#include <stdexcept>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace dravik::test {
namespace {

constexpr const char* Ser2netProgram = "/usr/sbin/ser2net";
constexpr int StartDeadlineMs = 20000;
// Pause between connection attempts; with the 20000 ms deadline that allows about 1000 attempts at
// most.
constexpr int StartLookMs = 20;

// Whether something listens on the loopback port.
bool Listens(uint16_t port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const bool connected =
        ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    ::close(fd);
    return connected;
}

} // namespace

Ser2net::Ser2net(const std::string& device, bool rfc2217) : Listening(FreeLoopbackPort()) {
    const std::string config = Folder.File("ser2net.yaml");
    std::ofstream(config)
        << "connection: &sim\n"
        << "  accepter: " << (rfc2217 ? "telnet(rfc2217),tcp(nodelay)" : "tcp(nodelay)")
        << ",127.0.0.1," << Listening << "\n"
        << "  connector: serialdev," << device << ",19200n81,local\n"
        << "  options:\n    kickolduser: false\n    mdns: false\n    chardelay: false\n";
    // In the child, exec replaces the process; if exec fails, _exit(127) ends the child without
    // running the destructors or stream flushes it inherited from the parent.
    Pid = ::fork();
    if (Pid == 0) {
        ::execl(Ser2netProgram, Ser2netProgram, "-n", "-u", "-c", config.c_str(), "-P",
                Folder.File("ser2net.pid").c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(StartDeadlineMs);
    while (!Listens(Listening)) {
        if (std::chrono::steady_clock::now() > deadline) {
            throw std::runtime_error("ser2net did not start");
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(StartLookMs));
    }
}

Ser2net::~Ser2net() {
    ::kill(Pid, SIGTERM);
    ::waitpid(Pid, nullptr, 0);
}

} // namespace dravik::test
