/*
 * Runs ScanForController over the given ports on a QThread made at Start, turning each port's
 * result into a Probed signal with its index and message, then emitting Finished when the scan
 * returns. Cancel, the destructor and the scan share one cancellation flag; the destructor cancels
 * and waits for the thread, so the captured this outlives the worker.
 */
#include "ui/PortSearch.h"

#include "protocol/ControllerProbe.h"
#include "ui/UiText.h"

#include <QThread>

namespace dravik::ui {

TPortSearch::TPortSearch(std::vector<TSerialPort> ports, TPortResolver resolver, QObject* parent)
    : QObject(parent), Ports(std::move(ports)), Resolver(std::move(resolver)) {
}

TPortSearch::~TPortSearch() {
    Cancel();
    if (Thread != nullptr) {
        Thread->wait();
        delete Thread;
    }
}

void TPortSearch::Start() {
    // Signals sent from the worker reach the receivers on their own thread, queued.
    Thread = QThread::create([this] {
        ScanForController(Ports, Resolver, &Cancellation,
                          [this](size_t index, const TProbeResult& result) {
                              emit Probed(static_cast<int>(index), result.Answered,
                                          result.EchoAlone, FromCp1251(result.Message));
                          });
        emit Finished();
    });
    Thread->start();
}

void TPortSearch::Cancel() {
    Cancellation.Cancel();
}

bool TPortSearch::IsCancelled() const {
    return Cancellation.IsCancelled();
}

} // namespace dravik::ui
