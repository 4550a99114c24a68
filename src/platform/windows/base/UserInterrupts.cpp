#include "base/UserInterrupts.h"

#include "platform/windows/base/ConsoleControl.h"

#include <atomic>

namespace dravik {
namespace {

// The statuses a shell gives the signals these requests stand for: SIGINT and SIGHUP.
constexpr int InterruptedStatus = 130;
constexpr int HungUpStatus = 129;
// Windows ends the programs of a closing console about five seconds after the close; the command
// gets what it can of them to end in order.
constexpr DWORD CloseWaitMs = 4500;

TCancellation* Interruption = nullptr;
std::atomic<int> Status{0};

// Set once the command has ended (manual reset, never reset).
HANDLE EndedEvent() {
    static const HANDLE event = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
    return event;
}

void Interrupt(int status) {
    Status.store(status);
    if (Interruption != nullptr) {
        Interruption->Cancel();
    }
    ::SetEvent(InterruptEvent());
}

} // namespace

HANDLE InterruptEvent() {
    static const HANDLE event = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
    return event;
}

// Runs on a thread of its own that the system starts for each event.
BOOL WINAPI HandleConsoleControl(DWORD event) {
    switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
        Interrupt(InterruptedStatus);
        return TRUE;
    case CTRL_CLOSE_EVENT:
        Interrupt(HungUpStatus);
        ::WaitForSingleObject(EndedEvent(), CloseWaitMs);
        return TRUE;
    default:
        return FALSE; // logoff and shutdown reach a service, not this program
    }
}

void InstallUserInterrupts(TCancellation& cancellation) {
    Interruption = &cancellation;
    InterruptEvent(); // made now, not first in a handler's thread
    EndedEvent();
    ::SetConsoleCtrlHandler(HandleConsoleControl, TRUE);
}

int InterruptedExitStatus() {
    return Status.load();
}

void CommandEnded() {
    ::SetEvent(EndedEvent());
}

} // namespace dravik
