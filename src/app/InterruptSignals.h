#pragma once

#include <QObject>

class QSocketNotifier;

namespace dravik::app {

// SIGINT, SIGTERM and SIGHUP brought into the event loop. The handler only writes the signal's
// number to a pipe (the one thing it may safely do); the loop reads it and emits Received, where
// the window can end in order. One object at a time; its end gives the signals back their
// default action.
class TInterruptSignals : public QObject {
    Q_OBJECT

public:
    explicit TInterruptSignals(QObject* parent = nullptr);
    ~TInterruptSignals() override;
    TInterruptSignals(const TInterruptSignals&) = delete;
    TInterruptSignals& operator=(const TInterruptSignals&) = delete;

    // The status a program ended by this signal reports, as a shell reports a killed one.
    static int ExitStatus(int signal);

signals:
    void Received(int signal);

private:
    static void Handle(void (*handler)(int));
    void ReadPipe();

    int ReadEnd = -1;
    QSocketNotifier* Notifier;
};

} // namespace dravik::app
