#include "ui/TrafficKeeper.h"

#include "ui/UiText.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace dravik::ui {
namespace {

// A path of the link log as the file system spells it, made absolute against the current
// directory, which is where a relative log lies.
QString AbsolutePath(const std::string& path) {
    return QFileInfo(QFile::decodeName(QByteArray::fromStdString(path))).absoluteFilePath();
}

} // namespace

// Before any connection the path shown is the folder the logs go to.
TTrafficKeeper::TTrafficKeeper(QObject* parent) : QObject(parent) {
    State = {QStringLiteral("Папка журнала:"), LogFolder(), true};
    // A call queued for a keeper that has gone is dropped with it.
    SetLinkLogListener([this](const TLinkLogLine& line) {
        QMetaObject::invokeMethod(
            this, [this, line] { Receive(line); }, Qt::QueuedConnection);
    });
}

TTrafficKeeper::~TTrafficKeeper() {
    SetLinkLogListener({});
}

QString TTrafficKeeper::LogFolder() const {
    if (!LogFile.isEmpty()) {
        return QFileInfo(LogFile).absolutePath();
    }
    return QDir(QFile::decodeName(QByteArray::fromStdString(LinkLogFolder()))).absolutePath();
}

// A log that is lost is said with its reason in the state and, shorter, in the caption bar's
// result.
void TTrafficKeeper::Receive(const TLinkLogLine& line) {
    LogFile = AbsolutePath(line.Path);
    const QString text = FromCp1251(line.Text); // the line itself, or why the log is lost
    Note.clear();
    switch (line.Event) {
    case TLinkLogEvent::Line:
        SetLogState(QStringLiteral("Файл журнала:"), true);
        if (Kept.size() == static_cast<size_t>(MaxLines)) {
            Kept.pop_front();
        }
        Kept.push_back({line.Kind, text});
        emit LineAdded(Kept.back());
        break;
    case TLinkLogEvent::Off:
        SetLogState(QStringLiteral("Журнал не ведётся:"), false);
        break;
    case TLinkLogEvent::Unavailable:
        SetLogState(QStringLiteral("Журнал не ведётся (%1):").arg(text), false);
        Note = QStringLiteral(" · журнал не ведётся");
        break;
    case TLinkLogEvent::Stopped:
        SetLogState(QStringLiteral("Журнал остановлен (%1):").arg(text), false);
        Note = QStringLiteral(" · журнал остановлен");
        break;
    }
}

void TTrafficKeeper::SetLogState(const QString& state, bool kept) {
    if (State.State == state && State.Path == LogFile && State.Kept == kept) {
        return; // every line of a log says the same
    }
    State = {state, LogFile, kept};
    emit LogStateChanged();
}

void TTrafficKeeper::Clear() {
    Kept.clear();
    emit Cleared();
}

void TTrafficKeeper::SetOutcome(const QString& text, bool failed) {
    LastOutcome = {text, failed};
    emit OutcomeChanged();
}

} // namespace dravik::ui
