#pragma once

#include "base/Cancellation.h"

#include <cstdint>
#include <string>

#include <QObject>
#include <QString>
#include <QStringList>

class QThread;

namespace dravik::ui {

// One line asked whether the controller answers on it, on a thread of its own, so that the
// connection dialog stays live while a distant or silent line makes it wait. The probe is the
// search's (ProbeController), logged as COM `number`. Destroying it cancels the probe and waits
// for it, which ends within one read step.
class TLineCheck : public QObject {
    Q_OBJECT

public:
    // line: a device path or a network address.
    TLineCheck(std::string line, int32_t number, QObject* parent);
    ~TLineCheck() override;
    TLineCheck(const TLineCheck&) = delete;
    TLineCheck& operator=(const TLineCheck&) = delete;

    void Start();
    void Cancel();
    bool IsCancelled() const;

signals:
    // Once, on the thread that made the check: whether the controller answered, else the
    // failure's message and what to do about it.
    void Checked(bool answered, const QString& message, const QStringList& advice);

private:
    std::string Line;
    int32_t Number;
    TCancellation Cancellation;
    QThread* Thread = nullptr;
};

} // namespace dravik::ui
