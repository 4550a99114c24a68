// The window's check of the view while the user types: the time of one review (the write's own
// check, the marks and the size line) on the user-interface thread, for a script that fills the
// controller's area and for texts of 100 000 lines, good and bad; then real pastes into
// the script editor (Ctrl+V with the text on the clipboard), timed by the event loop's largest
// stall up to the end of the review that follows the pause. Qt's offscreen platform.
#include "LoopStall.h"
#include "ResultTable.h"
#include "Samples.h"
#include "support/TempDir.h"
#include "ui/ConfigView.h"
#include "ui/ScriptEditorText.h"
#include "ui/UfmMain.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QPlainTextEdit>
#include <QStringList>
#include <QTest>
#include <QTimer>

namespace {

using namespace dravik;
using namespace dravik::bench;
using Clock = std::chrono::steady_clock;

constexpr int DefaultRuns = 5;
constexpr double GoalMs = 50; // a pause in typing that the user would feel
constexpr int PastedLines = 100000;
constexpr int SettleMs = 20; // after the review, for the tick that closes the last gap

// Nine commands of 21 bytes and an end: 190 bytes, near the 199 the area takes.
QString FullScript() {
    QStringList lines(9, QStringLiteral("01 13 0 1 2 3 4 5 6 7 8 9 A B C D E F 10 11 12"));
    lines.append(QStringLiteral("00"));
    return lines.join('\n');
}

double ReviewMs(ui::TfmMain& window, const QString& script) {
    ui::TConfigView& view = *window.Controls().View;
    view.Script()->setPlainText(script); // not timed: the editor's own work
    const Clock::time_point start = Clock::now();
    view.Review();
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

void Report(ui::TfmMain& window, const std::string& name, const QString& script, bool withGoal,
            int runs) {
    const TSamples times = Repeat(runs, [&] { return ReviewMs(window, script); });
    PrintRow({"6", "window: one check of the view after a pause in typing, " + name,
              Milliseconds(times.Median()), MillisecondRange(times), "—",
              withGoal ? Fixed(times.Median() / GoalMs, 3) + " × goal" : "—",
              withGoal ? Goal("≤ " + Fixed(GoalMs, 0) + " ms", times.Max() <= GoalMs)
                       : "none set (how the cost grows)"});
}

struct TPaste {
    double StallMs = 0; // the largest gap between ticks, paste and review included
    double MarksMs = 0; // from Ctrl+V to the end of the review after the pause
};

// Runs the event loop until done() holds.
template <typename F>
void RunUntil(F done) {
    while (!done()) {
        QApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
}

// One Ctrl+V of the text into the empty script editor, sent from the event loop as a key press
// is; over once the size line has changed: the review after the pause has shown the script's
// size, or the paste was refused.
TPaste PasteOnce(ui::TfmMain& window, const QString& text) {
    ui::TConfigView& view = *window.Controls().View;
    QPlainTextEdit& editor = *view.Script();
    editor.clear(); // not timed, nor its review
    view.Review();
    const QString empty = view.ScriptSize()->text();
    QApplication::clipboard()->setText(text);
    editor.setFocus();

    TLoopStall stall;
    stall.Start();
    const Clock::time_point start = Clock::now();
    QTimer::singleShot(0, &editor,
                       [&] { QTest::keyClick(&editor, Qt::Key_V, Qt::ControlModifier); });
    RunUntil([&] { return view.ScriptSize()->text() != empty; });
    TPaste paste;
    paste.MarksMs = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    const Clock::time_point settled = Clock::now() + std::chrono::milliseconds(SettleMs);
    RunUntil([&] { return Clock::now() >= settled; });
    paste.StallMs = stall.LargestMs();
    return paste;
}

void ReportPaste(ui::TfmMain& window, const std::string& name, const QString& text, int runs) {
    TSamples stalls;
    TSamples marks;
    for (int i = 0; i < runs; ++i) {
        const TPaste paste = PasteOnce(window, text);
        stalls.Add(paste.StallMs);
        marks.Add(paste.MarksMs);
    }
    PrintRow({"6",
              "window: largest event-loop stall of a paste (Ctrl+V) into the script editor and "
              "the check after the pause, " +
                  name,
              Milliseconds(stalls.Median()), MillisecondRange(stalls),
              Milliseconds(marks.Median()) +
                  " from Ctrl+V to the size line's news (the marks after the 150 ms pause, or "
                  "the refusal)",
              Fixed(stalls.Median() / GoalMs, 3) + " × goal",
              Goal("≤ " + Fixed(GoalMs, 0) + " ms", stalls.Max() <= GoalMs)});
}

QString Lines(int count, const QString& line) {
    return QStringList(count, line).join('\n');
}

} // namespace

int main(int argc, char** argv) {
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    const int runs = argc > 1 && std::atoi(argv[1]) > 0 ? std::atoi(argv[1]) : DefaultRuns;
    QApplication application(argc, argv);
    try {
        const test::TempDir dir; // the settings file
        ui::TfmMain window(dir.File("dravik_conf.ini"));
        window.show();
        TTerminalConfig config;
        for (size_t i = 0; i < TankCount; ++i) {
            config.Tanks[i] = {1, 10, 50, 90};
        }
        window.Controls().View->Show(config);
        Report(window, "16 tanks and a script of 190 bytes", FullScript(), true, runs);
        const QString commands = Lines(PastedLines, QStringLiteral("04 01 02"));
        const QString garbage = Lines(PastedLines, QStringLiteral("zz"));
        // Past the editor's bound, which no load or paste crosses: how the review's cost grows.
        Report(window, "100 000 lines of commands (too long, named once)", commands, false, runs);
        Report(window, "100 000 lines that are no commands (500 marked)", garbage, false, runs);
        // The editor's bounds hold for a paste as for a load: one past them is refused.
        ReportPaste(window, "16 tanks and a script of 190 bytes", FullScript(), runs);
        ReportPaste(window,
                    "5000 lines of commands (the editor's bound: taken; too long, named once)",
                    Lines(ui::EditorLinesMax, QStringLiteral("04 01 02")), runs);
        ReportPaste(window,
                    "100 000 lines of commands (past the bound: refused, its reason under the "
                    "editor)",
                    commands, runs);
        ReportPaste(window, "100 000 lines that are no commands (past the bound: refused)", garbage,
                    runs);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "bench_window_review: %s\n", e.what());
        return 1;
    }
    return 0;
}
