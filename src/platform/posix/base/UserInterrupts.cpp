#include "base/UserInterrupts.h"

#include <csignal>

namespace dravik {
namespace {

constexpr int ExitSignalBase = 128; // a shell reports a command a signal ended so
constexpr int InterruptSignals[] = {SIGINT, SIGTERM, SIGHUP};

// The command looks at the cancellation; the handler notes which signal came.
TCancellation* Interruption = nullptr;
volatile sig_atomic_t InterruptSignal = 0;

extern "C" void OnInterrupt(int signal) {
    InterruptSignal = signal;
    Interruption->Cancel();
}

} // namespace

void InstallUserInterrupts(TCancellation& cancellation) {
    Interruption = &cancellation;
    struct sigaction action {};
    action.sa_handler = OnInterrupt;
    sigemptyset(&action.sa_mask);
    for (const int signal : InterruptSignals) {
        sigaction(signal, &action, nullptr);
    }
}

int InterruptedExitStatus() {
    return ExitSignalBase + InterruptSignal;
}

void CommandEnded() {
    // A terminal's hangup does not wait for the program: nothing to release.
}

} // namespace dravik
