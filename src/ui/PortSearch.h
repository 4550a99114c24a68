#pragma once

#include "base/Cancellation.h"
#include "base/PortResolver.h"
#include "link/SerialPorts.h"

#include <vector>

#include <QObject>
#include <QString>

class QThread;

namespace dravik::ui {

// The search for the controller on a thread of its own, so that the dialog stays live: it probes
// the ports at once and reports each one as it ends. Destroying it cancels the search and waits
// for the probes under way, which end within one read step.
class TPortSearch : public QObject {
    Q_OBJECT

public:
    TPortSearch(std::vector<TSerialPort> ports, TPortResolver resolver, QObject* parent);
    ~TPortSearch() override;
    TPortSearch(const TPortSearch&) = delete;
    TPortSearch& operator=(const TPortSearch&) = delete;

    void Start();
    void Cancel();
    bool IsCancelled() const;

signals:
    // Each port of the list once, in the order they end, on the thread that made the search.
    // echoAlone: the line gave back the request's echo and nothing else.
    void Probed(int index, bool answered, bool echoAlone, const QString& message);
    void Finished();

private:
    std::vector<TSerialPort> Ports;
    TPortResolver Resolver;
    TCancellation Cancellation;
    QThread* Thread = nullptr;
};

} // namespace dravik::ui
