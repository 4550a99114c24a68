#include "ui/PortListing.h"

#include <QThread>

namespace dravik::ui {

TPortListing::TPortListing(TPortResolver resolver, QObject* parent)
    : QObject(parent), Resolver(std::move(resolver)) {
}

TPortListing::~TPortListing() {
    if (Thread != nullptr) {
        Thread->wait();
        delete Thread;
    }
}

void TPortListing::Start() {
    Thread = QThread::create([this] { Ports = ListSerialPorts(Resolver); });
    // The thread's end reaches this object queued, on its own thread: Ports is complete then.
    connect(Thread, &QThread::finished, this, &TPortListing::Listed);
    Thread->start();
}

bool TPortListing::IsFinished() const {
    return Thread != nullptr && Thread->isFinished();
}

} // namespace dravik::ui
