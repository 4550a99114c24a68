#pragma once

#include "ui/TrafficKeeper.h"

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
// kind, with the log file's path and a way to its folder. Built when first opened: it shows what
// the keeper has kept since the start, and follows it from then on.
class TfmTraffic : public QWidget {
    Q_OBJECT

public:
    explicit TfmTraffic(TTrafficKeeper& keeper, QWidget* parent = nullptr);

    // The oldest lines go beyond this many, so a long session stays small.
    static constexpr int MaxLines = TTrafficKeeper::MaxLines;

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

private:
    QLayout* BuildPathRow();
    QWidget* BuildLines();
    QLayout* BuildBottomRow();
    void Follow();
    void ShowKeptLines();
    void AppendLine(const TTrafficLine& line);
    void ShowLogState();
    // How the last controller command ended, under the lines: «Считано 14:05:31», or a failure
    // with its message, which the lines above it led to.
    void ShowOutcome();
    void btnOpenFolderClick();

    TTrafficKeeper& Keeper;
};

} // namespace dravik::ui
