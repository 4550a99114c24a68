#pragma once

#include "base/PortResolver.h"
#include "link/SerialPorts.h"

#include <vector>

#include <QObject>

class QThread;

namespace dravik::ui {

// The list of serial devices, made on a thread of its own: the list reads /dev, /sys and /proc
// and looks every port number up, which the dialog must not wait for. Destroying it waits for
// the list under way.
class TPortListing : public QObject {
    Q_OBJECT

public:
    TPortListing(TPortResolver resolver, QObject* parent);
    ~TPortListing() override;
    TPortListing(const TPortListing&) = delete;
    TPortListing& operator=(const TPortListing&) = delete;

    void Start();
    // Whether the list's thread has ended (Listed may still be on its way).
    bool IsFinished() const;
    // The list, once Listed has come.
    std::vector<TSerialPort> TakePorts() { return std::move(Ports); }

signals:
    // On the thread that made the listing, when the list is ready.
    void Listed();

private:
    TPortResolver Resolver;
    std::vector<TSerialPort> Ports;
    QThread* Thread = nullptr;
};

} // namespace dravik::ui
