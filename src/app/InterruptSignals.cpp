#include "app/InterruptSignals.h"

#include "base/SystemError.h"
#include "base/Text.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

#include <QSocketNotifier>

namespace dravik::app {
namespace {

constexpr int Handled[] = {SIGINT, SIGTERM, SIGHUP};
constexpr int ExitSignalBase = 128;
constexpr const char* NoPipe = "Cannot watch for signals. %s";

// Where the handler writes; -1 while no object listens.
volatile sig_atomic_t WriteEnd = -1;

extern "C" void OnSignal(int signal) {
    const int saved = errno;
    const unsigned char number = static_cast<unsigned char>(signal);
    // A full pipe already holds a signal that will end the window: this one may be dropped.
    [[maybe_unused]] const ssize_t written = ::write(WriteEnd, &number, 1);
    errno = saved;
}

} // namespace

TInterruptSignals::TInterruptSignals(QObject* parent) : QObject(parent) {
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0) {
        Raise(Format(NoPipe, SystemText(errno).c_str()));
    }
    ReadEnd = ends[0];
    WriteEnd = ends[1];
    Notifier = new QSocketNotifier(ReadEnd, QSocketNotifier::Read, this);
    connect(Notifier, &QSocketNotifier::activated, this, &TInterruptSignals::ReadPipe);
    Handle(OnSignal);
}

// The window is gone by now: a signal that comes later ends the program as it would any other.
TInterruptSignals::~TInterruptSignals() {
    Handle(SIG_DFL);
    delete Notifier;
    ::close(ReadEnd);
    ::close(WriteEnd);
    WriteEnd = -1;
}

void TInterruptSignals::Handle(void (*handler)(int)) {
    struct sigaction action {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART; // the window's own system calls go on undisturbed
    for (const int signal : Handled) {
        ::sigaction(signal, &action, nullptr);
    }
}

int TInterruptSignals::ExitStatus(int signal) {
    return ExitSignalBase + signal;
}

void TInterruptSignals::ReadPipe() {
    unsigned char number = 0;
    while (::read(ReadEnd, &number, 1) == 1) {
        emit Received(number);
    }
}

} // namespace dravik::app
