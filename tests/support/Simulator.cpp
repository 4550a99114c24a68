/*
 * Runs dravik_sim as a child process, with its link and state file in its own temporary folder
 * unless the arguments name them, and waits until the simulator prints its link. State() parses
 * the state file into a register map. Stop() signals and reaps the child, and the destructor calls
 * it.
 */
#include "support/Simulator.h"

#include <fstream>
#include <poll.h>
#include <signal.h>
#include <sstream>
#include <stdexcept>
#include <sys/wait.h>
#include <unistd.h>

namespace dravik::test {
namespace {

constexpr int StartDeadlineMs = 20000;

} // namespace

Simulator::Simulator(std::vector<std::string> arguments) {
    LinkPath = Folder.File("ttySIM");
    StateFile = Folder.File("state.txt");
    bool hasState = false;
    // A later --state overrides an earlier one; the i + 1 bound skips a final --state that has no
    // value after it.
    for (size_t i = 0; i + 1 < arguments.size(); ++i) {
        if (arguments[i] == "--state") {
            hasState = true;
            StateFile = arguments[i + 1]; // State() reads the registers where they are kept
        }
    }
    bool tcp = false;
    for (size_t i = 0; i + 1 < arguments.size(); ++i) {
        if (arguments[i] == "--tcp") {
            tcp = true;
            LinkPath = "modbus-tcp://127.0.0.1:" + arguments[i + 1]; // what it prints
        }
    }
    std::vector<std::string> args = {DRAVIK_BIN_DIR "/dravik_sim"};
    // With --tcp no --link is passed; the simulator is then expected to print the TCP address
    // built above.
    if (!tcp) {
        args.insert(args.end(), {"--link", LinkPath});
    }
    if (!hasState) {
        args.insert(args.end(), {"--state", StateFile});
    }
    args.insert(args.end(), arguments.begin(), arguments.end());

    int out[2];
    if (::pipe(out) != 0) {
        throw std::runtime_error("pipe failed");
    }
    Pid = ::fork();
    if (Pid == 0) {
        ::dup2(out[1], STDOUT_FILENO);
        ::close(out[0]);
        ::close(out[1]);
        std::vector<char*> argv;
        argv.reserve(args.size() + 1);
        for (std::string& a : args) {
            argv.push_back(a.data());
        }
        argv.push_back(nullptr);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    ::close(out[1]);
    // Ready once it prints the link.
    std::string printed;
    pollfd p{out[0], POLLIN, 0};
    // Reading stops at the first newline, at end of output, on a read error, or after 20 s with no
    // data. Any text after the newline in the same chunk makes the exact comparison below fail.
    while (printed.find('\n') == std::string::npos && ::poll(&p, 1, StartDeadlineMs) > 0) {
        char buffer[256];
        const ssize_t n = ::read(out[0], buffer, sizeof buffer);
        if (n <= 0) {
            break;
        }
        printed.append(buffer, static_cast<size_t>(n));
    }
    ::close(out[0]);
    if (printed != LinkPath + "\n") {
        Stop();
        throw std::runtime_error("dravik_sim did not start: '" + printed + "'");
    }
}

Simulator::~Simulator() {
    Stop(); // the folder goes after the simulator that writes into it
}

std::map<int, uint16_t> Simulator::State() const {
    std::map<int, uint16_t> registers;
    std::ifstream in(StateFile);
    int address = 0;
    std::string value;
    while (in >> address >> value) {
        // Each line holds a decimal address and a hexadecimal value; base 16 lets stoul accept the
        // 0x prefix. Parsing stops at the first line that does not fit this format.
        registers[address] = static_cast<uint16_t>(std::stoul(value, nullptr, 16));
    }
    return registers;
}

int Simulator::Stop() {
    if (Pid <= 0) {
        return -1;
    }
    ::kill(Pid, SIGTERM);
    int status = 0;
    ::waitpid(Pid, &status, 0);
    // Clearing Pid makes a second Stop, such as the destructor's after an explicit call, return -1
    // without signalling anything.
    Pid = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

} // namespace dravik::test
