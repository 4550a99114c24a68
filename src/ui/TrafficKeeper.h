#pragma once

#include "link/LinkLog.h"

#include <deque>

#include <QObject>
#include <QString>

namespace dravik::ui {

// One line as «Журнал обмена» shows it: its kind and its text in Unicode.
struct TTrafficLine {
    LogEntryKind Kind = lkPlain;
    QString Text;
};

// What the log is: the path shown and the words before it, and whether the log is kept.
struct TLogState {
    QString State;
    QString Path;
    bool Kept = true;
};

// How the last controller command ended, and whether it failed.
struct TTrafficOutcome {
    QString Text;
    bool Failed = false;
};

// What «Журнал обмена» shows, kept from the start whether or not the window exists: the link
// log's lines (the newest MaxLines), the log's path and state, the note for the caption bar and
// the last command's outcome. It is the link log's one listener for as long as it lives, so the
// window, built when first opened, shows what it would have shown had it been there from the
// start, and then follows the changes through the signals. Lines come on the thread that writes
// them and are taken on the keeper's own.
class TTrafficKeeper : public QObject {
    Q_OBJECT

public:
    explicit TTrafficKeeper(QObject* parent = nullptr);
    ~TTrafficKeeper() override; // stops listening before anything of the keeper goes

    TTrafficKeeper(const TTrafficKeeper&) = delete;
    TTrafficKeeper& operator=(const TTrafficKeeper&) = delete;

    // The oldest lines go beyond this many, so a long session stays small.
    static constexpr int MaxLines = 10000;

    // Takes one line, or the news that a channel runs without a log. On the keeper's thread.
    void Receive(const TLinkLogLine& line);
    // Forgets the lines kept, never the file's.
    void Clear();
    void SetOutcome(const QString& text, bool failed);

    const std::deque<TTrafficLine>& Lines() const { return Kept; }
    const TLogState& LogState() const { return State; }
    const TTrafficOutcome& Outcome() const { return LastOutcome; }
    // The folder «Открыть папку» opens: that of the last log file, before any the log folder.
    QString LogFolder() const;
    // What the caption bar's result adds while the last log is lost: « · журнал не ведётся» or
    // « · журнал остановлен», else nothing.
    QString ResultNote() const { return Note; }

signals:
    void LineAdded(const dravik::ui::TTrafficLine& line);
    void LogStateChanged();
    void OutcomeChanged();
    void Cleared();

private:
    void SetLogState(const QString& state, bool kept);

    std::deque<TTrafficLine> Kept;
    TLogState State;
    TTrafficOutcome LastOutcome;
    QString LogFile; // absolute; empty until a channel has opened its log
    QString Note;
};

} // namespace dravik::ui
