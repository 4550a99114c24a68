#pragma once

#include <string>
#include <vector>

namespace sim {

constexpr int DefaultTurnaroundMs = 5;

enum class FaultKind {
    Silent,
    BadCrc,
    WrongAddress,
    Exception,
    Drop,
    HangUp,
    Echo,
    Late,
    Trickle,
    Stuck,
    Busy,
    Lost
};

struct Fault {
    FaultKind Kind{};
    int Value = 0;
    int Times = 0; // busy: how many writes covering Value are refused; 0: every one
};

struct Options {
    std::string Link;
    std::string StatePath;
    bool Pace = false;
    int TurnaroundMs = DefaultTurnaroundMs;
    std::vector<Fault> Faults;
    int TcpPort = 0; // serve Modbus TCP on this loopback port instead of a terminal
};

// Says why on stderr and ends the program: status 2 for a wrong command line.
[[noreturn]] void Fail(const std::string& text, int status = 1);

// The command line; --help, --version and every mistake end the program here.
Options ParseOptions(int argc, char** argv);

} // namespace sim
