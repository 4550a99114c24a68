/*
 * Runs one probe of a line on a QThread made at Start and sends the result once through Checked,
 * with the texts converted by FromCp1251. Cancel, the destructor and the probe share one
 * cancellation flag.
 */
#include "ui/LineCheck.h"

#include "protocol/ControllerProbe.h"
#include "ui/UiText.h"

#include <QThread>

namespace dravik::ui {

TLineCheck::TLineCheck(std::string line, int32_t number, QObject* parent)
    : QObject(parent), Line(std::move(line)), Number(number) {
}

TLineCheck::~TLineCheck() {
    Cancel();
    // Thread stays null until Start, so a check never started is destroyed without waiting.
    if (Thread != nullptr) {
        Thread->wait();
        delete Thread;
    }
}

void TLineCheck::Start() {
    // The signal sent from the worker reaches the receiver on its own thread, queued.
    Thread = QThread::create([this] {
        const TProbeResult result = ProbeController(Line, Number, &Cancellation);
        QStringList advice;
        for (const std::string& line : result.Advice) {
            advice.append(FromCp1251(line));
        }
        emit Checked(result.Answered, FromCp1251(result.Message), advice);
    });
    Thread->start();
}

void TLineCheck::Cancel() {
    Cancellation.Cancel();
}

bool TLineCheck::IsCancelled() const {
    return Cancellation.IsCancelled();
}

} // namespace dravik::ui
