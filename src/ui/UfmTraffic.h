#pragma once

#include "link/LinkLog.h"

#include <functional>

#include <QString>
#include <QUrl>
#include <QWidget>

class QLabel;
class QLayout;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace dravik::ui {

// «Журнал обмена»: this session's link-log lines as they are written, in Unicode, coloured by
// kind, with the log file's path and a way to its folder. It listens from its creation, so it
// holds the traffic from the start whether or not it is shown. One per process: it is the link
// log's one listener.
class TfmTraffic : public QWidget {
    Q_OBJECT

public:
    explicit TfmTraffic(QWidget* parent = nullptr);
    ~TfmTraffic() override; // stops listening before anything of the window goes

    TfmTraffic(const TfmTraffic&) = delete;
    TfmTraffic& operator=(const TfmTraffic&) = delete;

    // The oldest lines go beyond this many, so a long session stays small.
    static constexpr int MaxLines = 10000;

    // What the path is: the file, the folder, or a log that is not kept.
    QLabel* lblLogState = nullptr;
    QLineEdit* eLogPath = nullptr; // read-only: may be selected and copied
    QPushButton* btnOpenFolder = nullptr;
    QPushButton* btnClear = nullptr;
    // One block per line, the block's user state its kind; a frame line tells its meaning on hover.
    QPlainTextEdit* mTraffic = nullptr;
    QLabel* lblOutcome = nullptr; // how the last controller command ended

    // Opens the folder in the desktop's file manager; tests answer in its place.
    std::function<bool(const QUrl&)> OpenUrl;

    // How the last controller command ended, under the lines: «Считано 14:05:31», or a failure
    // with its message, which the lines above it led to.
    void ShowOutcome(const QString& outcome, bool failed);

    // Shows one line, or that a channel runs without a log. On the user-interface thread.
    void Receive(const TLinkLogLine& line);

    // The folder «Открыть папку» opens: that of the last log file, before any the log folder.
    QString LogFolder() const;

    // What the caption bar's result adds while the last log is lost: « · журнал не ведётся» or
    // « · журнал остановлен», else nothing.
    QString ResultNote() const { return Note; }

private:
    QLayout* BuildPathRow();
    QWidget* BuildLines();
    QLayout* BuildBottomRow();
    void Listen();
    void AppendLine(const TLinkLogLine& line);
    void ShowLogState(const QString& state, const QString& path, bool kept);
    void btnOpenFolderClick();

    QString LogFile; // absolute; empty until a channel has opened its log
    QString Note;
};

} // namespace dravik::ui
