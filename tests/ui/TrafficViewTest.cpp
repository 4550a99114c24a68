/*
 * Drives the traffic window through the main-window fixture by pointing com1 at a simulated device
 * in the settings file and running commands against it. What the window shows is then compared
 * with the log file written in the working directory, together with the log's state label and
 * path, the last command's outcome, the line limit, the colour contrast and the frame tooltips.
 * The window is created lazily, and View() and Shown() open it through the same action a user
 * triggers, so calling either has that effect. The keeper receives lines whether or not the window
 * exists. An overridden file system makes writes to the log fail as on a full disk, and a lock
 * taken on the log file stands for another program holding it.
 */
#include "WindowFixture.h"
#include "base/SystemError.h"
#include "platform/posix/base/FileSystem.h"
#include "support/Files.h"
#include "support/Simulator.h"
#include "ui/FrameTips.h"
#include "ui/TrafficKeeper.h"
#include "ui/UfmTraffic.h"
#include "ui/UiText.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <fcntl.h>
#include <fstream>
#include <sys/file.h>
#include <unistd.h>

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QHelpEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextBlock>
#include <QToolTip>

namespace dravik::test {
namespace {

// The bracketed stamp is 23 characters and two spaces follow it, so zero-based index 25 holds the
// kind character.
constexpr int KindColumn = 25; // "[dd.mm.yy hh:nn:ss.zzz]  " and then the kind character

class TrafficViewTest : public WindowTest {
protected:
    // Writes com1's link into the settings file with CRLF line ends, presses Read and waits for
    // the command to end, then requires that no failure was reported.
    void ReadFrom(const Simulator& simulator) {
        std::ofstream(Settings) << "[ports]\r\ncom1=" << simulator.Link() << "\r\n";
        Press(Ui().acIcRead);
        ASSERT_TRUE(WaitForCommand());
        ASSERT_TRUE(Failures.Texts.isEmpty()) << Failures.Texts.join('\n').toStdString();
    }

    // The window, opened as the user opens it when it has not been yet.
    ui::TfmTraffic& View() const {
        // The first trigger creates fmTraffic; the pointer stays set afterwards, so later calls
        // reuse the same window.
        if (Ui().fmTraffic == nullptr) {
            Ui().acTraffic->trigger();
        }
        return *Ui().fmTraffic;
    }
    ui::TTrafficKeeper& Keeper() const { return *Ui().Traffic; }

    static std::string Text(const QLabel& label) { return label.text().toStdString(); }

    // The view's lines with the kind each is shown as.
    std::vector<std::pair<QString, int>> Shown() const {
        std::vector<std::pair<QString, int>> lines;
        const QTextDocument* document = View().mTraffic->document();
        // An empty QTextDocument still holds one empty block, so that case is reported as no lines
        // rather than one empty line.
        if (document->isEmpty()) {
            return lines;
        }
        for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
            // The view keeps each line's kind in its block's user state, which is what gets
            // compared with the file's kind.
            lines.emplace_back(block.text(), block.userState());
        }
        return lines;
    }

    // The lines of the log file in Unicode, each with the kind its character stands for.
    static std::vector<std::pair<QString, int>> FileLines(const std::string& path) {
        std::vector<std::pair<QString, int>> lines;
        const std::string bytes = ReadBytes(path);
        // Only lines ended by CRLF are taken; any tail without one is left out.
        for (size_t start = 0, end; (end = bytes.find("\r\n", start)) != std::string::npos;
             start = end + 2) {
            const std::string line = bytes.substr(start, end - start);
            // at() throws if a line is shorter than 26 bytes, which keeps a malformed line from
            // passing unnoticed.
            lines.emplace_back(ui::FromCp1251(line), KindOf(line.at(KindColumn)));
        }
        return lines;
    }

    // Any character other than the four listed, a space included, counts as plain.
    static int KindOf(char character) {
        switch (character) {
        case '<':
            return lkSent;
        case '>':
            return lkReceived;
        case 'i':
            return lkInfo;
        case 'e':
            return lkError;
        default:
            return lkPlain;
        }
    }

    // Both sides are made canonical so that symlinks or relative parts do not cause a mismatch;
    // for a path that does not exist, canonicalFilePath returns an empty string.
    static QString Canonical(const QString& path) { return QFileInfo(path).canonicalFilePath(); }
};

TEST_F(TrafficViewTest, AReadFromTheSimulatorShowsTheLogFilesLinesInUnicodeKindByKind) {
    Simulator simulator;
    ReadFrom(simulator);
    const std::string log = Dir.File("port1.log");
    const auto expected = FileLines(log);
    // Lines can reach the view after the command has ended, so the test waits until the view has
    // at least as many as the file before comparing.
    ASSERT_TRUE(QTest::qWaitFor([&] { return Shown().size() >= expected.size(); }));
    EXPECT_EQ(Shown(), expected);

    const auto count = [&](int kind) {
        return std::count_if(expected.begin(), expected.end(),
                             [&](const auto& line) { return line.second == kind; });
    };
    EXPECT_GE(count(lkSent), 3) << "the mask, the thresholds and the script were asked for";
    // In this run each request line is matched by exactly one answer line.
    EXPECT_EQ(count(lkSent), count(lkReceived));
    EXPECT_TRUE(std::any_of(expected.begin(), expected.end(), [](const auto& line) {
        return line.first.endsWith(QStringLiteral("  i COM1 подключен")) && line.second == lkInfo;
    }));

    EXPECT_EQ(View().lblLogState->text(), QStringLiteral("Файл журнала:"));
    EXPECT_EQ(Canonical(View().eLogPath->text()), Canonical(QString::fromStdString(log)));
    QUrl opened;
    // OpenUrl is replaced so the button records its URL instead of opening it; returning true
    // reports success, so no failure is expected.
    View().OpenUrl = [&](const QUrl& url) {
        opened = url;
        return true;
    };
    QTest::mouseClick(View().btnOpenFolder, Qt::LeftButton);
    EXPECT_EQ(Canonical(opened.toLocalFile()), Canonical(QString::fromStdString(Dir.Path())));
    EXPECT_TRUE(Failures.Texts.isEmpty());
}

TEST_F(TrafficViewTest, TheShortcutAndTheToolbarButtonOpenIt) {
    EXPECT_EQ(Ui().acTraffic->toolTip(), QStringLiteral("Журнал обмена (Ctrl+L)"));

    ASSERT_EQ(Ui().fmTraffic, nullptr);
    // The shortcut reaches the action from the main window and creates the view on first use.
    QTest::keyClick(Window.get(), Qt::Key_L, Qt::ControlModifier);
    ASSERT_NE(Ui().fmTraffic, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&View()));
    EXPECT_EQ(View().windowTitle(), QStringLiteral("Журнал обмена"));
    // Closing hides the window, and pressing the action shows the same object again.
    View().close();
    Press(Ui().acTraffic);
    EXPECT_TRUE(View().isVisible());
    EXPECT_EQ(Window->findChildren<ui::TfmTraffic*>().size(), 1); // the same, brought back

    // Before any connection the folder the logs go to is shown, and opened.
    EXPECT_EQ(View().lblLogState->text(), QStringLiteral("Папка журнала:"));
    EXPECT_EQ(Canonical(View().eLogPath->text()), Canonical(QDir::currentPath()));
    QUrl opened;
    View().OpenUrl = [&](const QUrl& url) {
        opened = url;
        // Returning false reports that the folder could not be opened, which must yield exactly
        // one failure message naming it.
        return false;
    };
    QTest::mouseClick(View().btnOpenFolder, Qt::LeftButton);
    EXPECT_EQ(Canonical(opened.toLocalFile()), Canonical(QDir::currentPath()));
    ASSERT_EQ(Failures.Texts.size(), 1);
    EXPECT_TRUE(Failures.Texts[0].startsWith(QStringLiteral("Не удалось открыть папку /")))
        << Failures.Texts[0].toStdString();
}

TEST_F(TrafficViewTest, ALogHeldByAnotherProgramIsSaidToBeNotKept) {
    // The exclusive lock is taken on the path relative to the working directory before the read
    // starts, and it must be obtained without blocking; the read is then expected to treat the
    // file as held by another program.
    const int held = ::open("port1.log", O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    ASSERT_GE(held, 0);
    ASSERT_EQ(::flock(held, LOCK_EX | LOCK_NB), 0);
    Simulator simulator;
    ReadFrom(simulator);
    EXPECT_TRUE(QTest::qWaitFor([&] {
        return View().lblLogState->text() ==
               QStringLiteral("Журнал не ведётся (файл занят другой программой):");
    }));
    EXPECT_EQ(Canonical(View().eLogPath->text()),
              Canonical(QString::fromStdString(Dir.File("port1.log"))));
    EXPECT_TRUE(Shown().empty());
    EXPECT_TRUE(Ui().lblLastResult->text().endsWith(QStringLiteral(" · журнал не ведётся")))
        << Ui().lblLastResult->text().toStdString();
    ::close(held);
}

// Writes to the log find the disk full; every other file is left alone.
class FullLogDisk : public FileSystem {
public:
    // Remembers the descriptor of any file named port1.log, whatever its directory. A failed open
    // stores -1, which Write never matches because it checks fd >= 0.
    int Open(const char* path, int flags, mode_t mode) override {
        const int fd = FileSystem::Open(path, flags, mode);
        if (QFileInfo(QString::fromLocal8Bit(path)).fileName() == QStringLiteral("port1.log")) {
            LogFile = fd;
        }
        return fd;
    }
    ssize_t Write(int fd, const void* data, size_t size) override {
        // Fails as a full disk would, with errno set to ENOSPC for the caller's message.
        if (fd >= 0 && fd == LogFile) {
            errno = ENOSPC;
            return -1;
        }
        return FileSystem::Write(fd, data, size);
    }
    int Close(int fd) override {
        if (fd == LogFile) {
            LogFile = -1; // the number may name another file next
        }
        return FileSystem::Close(fd);
    }

private:
    std::atomic<int> LogFile = -1;
};

TEST_F(TrafficViewTest, ALogStoppedByAFullDiskIsSaidInTheViewAndTheResult) {
    FullLogDisk full;
    ScopedFileSystem useFull(full);
    Simulator simulator;
    ReadFrom(simulator);
    // The expected label is built from the system's own ENOSPC text, converted the same way the
    // view converts it, so the test does not depend on the locale's wording.
    const QString said =
        QStringLiteral("Журнал остановлен (%1):").arg(ui::FromCp1251(SystemText(ENOSPC)));
    EXPECT_TRUE(QTest::qWaitFor([&] { return View().lblLogState->text() == said; }))
        << View().lblLogState->text().toStdString();
    // The read itself still succeeds; only the log stops, and that is shown as a suffix on the
    // result.
    EXPECT_TRUE(Ui().lblLastResult->text().contains(QStringLiteral("Считано")));
    EXPECT_TRUE(Ui().lblLastResult->text().endsWith(QStringLiteral(" · журнал остановлен")))
        << Ui().lblLastResult->text().toStdString();
}

// Before the window is first opened the keeper holds the newest lines; the window then shows
// them and keeps no more than them as lines go on coming.
TEST_F(TrafficViewTest, KeepsTheLastLinesOnlyAndClearsTheWindowNotTheFile) {
    int next = 0; // the number the next line carries
    // Each call sends the lines from next up to last, so successive calls carry on the numbering
    // without repeats.
    const auto receiveUpTo = [&](int last) {
        for (; next <= last; ++next) {
            Keeper().Receive({TLinkLogEvent::Line, lkSent, std::to_string(next), "port1.log"});
        }
    };
    constexpr int Max = ui::TfmTraffic::MaxLines;
    struct Case {
        int Last;       // the lines 0 … Last have been received
        QString Oldest; // the first line kept
    };
    for (const Case& step : {Case{Max - 1, QStringLiteral("0")}, Case{Max, QStringLiteral("1")},
                             Case{Max + 2, QStringLiteral("3")}}) {
        SCOPED_TRACE(step.Last);
        receiveUpTo(step.Last);
        ASSERT_EQ(Keeper().Lines().size(), static_cast<size_t>(std::min(step.Last + 1, Max)));
        EXPECT_EQ(Keeper().Lines().front().Text, step.Oldest);
        EXPECT_EQ(Keeper().Lines().back().Text, QString::number(step.Last));
    }
    // Receiving lines must not create the window.
    EXPECT_EQ(Ui().fmTraffic, nullptr);

    const auto lines = Shown(); // opens the window
    ASSERT_EQ(lines.size(), static_cast<size_t>(Max));
    EXPECT_EQ(lines.front().first, QStringLiteral("3"));
    EXPECT_EQ(lines.back().first, QString::number(Max + 2));
    // Two more lines after opening push out 3 and 4, so the window keeps Max lines too, with 5 as
    // the oldest.
    receiveUpTo(Max + 4);
    ASSERT_EQ(Shown().size(), static_cast<size_t>(Max));
    EXPECT_EQ(Shown().front().first, QStringLiteral("5"));
    EXPECT_EQ(Shown().back().first, QString::number(Max + 4));
    // Clear empties the view and the keeper's lines alike.
    QTest::mouseClick(View().btnClear, Qt::LeftButton);
    EXPECT_TRUE(Shown().empty());
    EXPECT_TRUE(Keeper().Lines().empty());
}

// Nothing of the window is built until the user opens it; what it would have shown meanwhile
// (the lines, the log's path and state, the last command's outcome) is there when it opens.
TEST_F(TrafficViewTest, OpenedAfterAReadItShowsWhatItWouldHaveShownFromTheStart) {
    // The silent simulator makes the read fail, so the window has a failed outcome to show when it
    // is first opened.
    Simulator silent({"--fault", "silent"});
    std::ofstream(Settings) << "[ports]\r\ncom1=" << silent.Link() << "\r\n";
    Press(Ui().acIcRead);
    ASSERT_TRUE(WaitForCommand());
    const std::string log = Dir.File("port1.log");
    const auto expected = FileLines(log);
    // Lines are counted in the keeper, not in the view, because calling Shown() would create the
    // window.
    ASSERT_TRUE(QTest::qWaitFor([&] { return Keeper().Lines().size() >= expected.size(); }));
    EXPECT_EQ(Ui().fmTraffic, nullptr);
    // Neither the window nor its text widget exists anywhere among the main window's children
    // under those names.
    EXPECT_EQ(Window->findChild<QWidget*>(QStringLiteral("fmTraffic")), nullptr);
    EXPECT_EQ(Window->findChild<QWidget*>(QStringLiteral("mTraffic")), nullptr);

    EXPECT_EQ(Shown(), expected);
    EXPECT_EQ(View().lblLogState->text(), QStringLiteral("Файл журнала:"));
    EXPECT_EQ(Canonical(View().eLogPath->text()), Canonical(QString::fromStdString(log)));
    const QLabel& outcome = *View().lblOutcome;
    EXPECT_TRUE(outcome.text().startsWith(QStringLiteral("Чтение не удалось"))) << Text(outcome);
    EXPECT_TRUE(outcome.text().contains(QStringLiteral("Таймаут"))) << Text(outcome);
    EXPECT_TRUE(outcome.font().bold());
    // The text widget found by name after opening is the very member the view uses.
    EXPECT_EQ(View().findChild<QWidget*>(QStringLiteral("mTraffic")), View().mTraffic);
}

// A command's end is said under the lines: a failure with its message, red and bold.
TEST_F(TrafficViewTest, SaysHowTheLastCommandEnded) {
    // Here the view is opened before the commands, so the label is updated as they end rather than
    // filled in on opening.
    QLabel& outcome = *View().lblOutcome;
    Simulator silent({"--fault", "silent"});
    std::ofstream(Settings) << "[ports]\r\ncom1=" << silent.Link() << "\r\n";
    Press(Ui().acIcRead);
    ASSERT_TRUE(WaitForCommand());
    EXPECT_TRUE(outcome.text().startsWith(QStringLiteral("Чтение не удалось"))) << Text(outcome);
    EXPECT_TRUE(outcome.text().contains(QStringLiteral("Таймаут"))) << Text(outcome);
    EXPECT_TRUE(outcome.font().bold());

    // The silent read reported a failure, and ReadFrom asserts there are none, so the list is
    // cleared first.
    Failures.Texts.clear();
    Simulator stuck({"--fault", "stuck=39"}); // tank 2's alarm level stays 85
    ReadFrom(stuck);
    EXPECT_TRUE(outcome.text().startsWith(QStringLiteral("Считано"))) << Text(outcome);
    EXPECT_FALSE(outcome.font().bold());
    // WindowTest::View names the main window's view, which this fixture's own View() hides.
    ui::TankTableModel& tanks = *WindowTest::View().Tanks();
    // Asking for 86 as tank 2's alarm level, which the stuck simulator keeps at 85, makes the
    // write fail with a message naming tank 2.
    tanks.setData(tanks.index(1, ui::TankTableModel::ColHhigh), 86);
    Press(Ui().acIcWrite);
    ASSERT_TRUE(WaitForCommand());
    EXPECT_TRUE(outcome.text().startsWith(QStringLiteral("Запись не удалась"))) << Text(outcome);
    EXPECT_TRUE(outcome.text().contains(QStringLiteral("Резервуар 2"))) << Text(outcome);
    EXPECT_TRUE(outcome.font().bold());
}

// Every kind's colour reads against the lines' background, light or dark: 4.5:1 at least.
TEST_F(TrafficViewTest, KeepsEveryKindReadableOnLightAndDarkBackgrounds) {
    // Relative luminance: each sRGB channel is made linear, then the channels are weighted 0.2126,
    // 0.7152 and 0.0722.
    const auto luminance = [](const QColor& colour) {
        const auto linear = [](double c) {
            return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
        };
        return 0.2126 * linear(colour.redF()) + 0.7152 * linear(colour.greenF()) +
               0.0722 * linear(colour.blueF());
    };
    // There are two light and two dark backgrounds; for each, the view's palette is set and the
    // view cleared before the four kinds are sent again.
    for (const QColor base : {QColor(Qt::white), QColor(0xef, 0xef, 0xef), QColor(0x2a, 0x2a, 0x2a),
                              QColor(0x35, 0x35, 0x35)}) {
        QPalette palette = View().mTraffic->palette();
        palette.setColor(QPalette::Base, base);
        View().mTraffic->setPalette(palette);
        View().mTraffic->clear();
        for (const LogEntryKind kind : {lkSent, lkReceived, lkInfo, lkError}) {
            Keeper().Receive({TLinkLogEvent::Line, kind, "01 03 00 20", "port1.log"});
        }
        const QTextDocument& lines = *View().mTraffic->document();
        for (QTextBlock block = lines.begin(); block.isValid(); block = block.next()) {
            // A line's colour is read from its first fragment's character format.
            const QColor colour = block.begin().fragment().charFormat().foreground().color();
            const double lighter = std::max(luminance(colour), luminance(base));
            const double darker = std::min(luminance(colour), luminance(base));
            // White on black gives (1 + 0.05) / (0 + 0.05) = 21, the highest ratio possible; 4.5
            // is the floor every kind must reach.
            EXPECT_GE((lighter + 0.05) / (darker + 0.05), 4.5)
                << base.name().toStdString() << " kind " << block.userState();
        }
    }
}

// A frame line tells what it carries while the mouse rests on it; an answer is read with the
// request before it.
TEST_F(TrafficViewTest, AFrameLineShowsItsMeaningOnHover) {
    Simulator simulator;
    ReadFrom(simulator);
    Press(Ui().acTraffic);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&View()));
    QPlainTextEdit& lines = *View().mTraffic;
    // The test waits for enough lines that a request and its answer are among them.
    ASSERT_TRUE(QTest::qWaitFor([&] { return Shown().size() >= 8; }));
    QTextBlock request = lines.document()->begin();
    // The first sent line is taken as the request, and the line after it must be its answer.
    while (request.isValid() && request.userState() != lkSent) {
        request = request.next();
    }
    ASSERT_TRUE(request.isValid());
    ASSERT_EQ(request.next().userState(), lkReceived);
    EXPECT_TRUE(ui::TFrameTips::Meaning(request.previous()).isEmpty()) << "an information line";

    // Puts the cursor on the line, scrolls it into view and sends a tooltip help event at the
    // cursor's centre, as a resting mouse would. It returns the tip shown, or empty text if there
    // is none. Hiding any earlier tip first keeps a stale one from being read.
    const auto hover = [&](const QTextBlock& line) {
        QToolTip::hideText();
        lines.setTextCursor(QTextCursor(line));
        lines.ensureCursorVisible();
        const QPoint place = lines.cursorRect(QTextCursor(line)).center();
        QHelpEvent help(QEvent::ToolTip, place, lines.viewport()->mapToGlobal(place));
        QApplication::sendEvent(lines.viewport(), &help);
        return QToolTip::isVisible() ? QToolTip::text() : QString();
    };
    EXPECT_EQ(hover(request),
              QStringLiteral("Запрос: функция 3 (чтение регистров), адрес 0x0020, 1 регистр"));
    EXPECT_EQ(hover(request.next()),
              QStringLiteral("Ответ: функция 3 (чтение регистров), адрес 0x0020, 1 регистр"));
    // Hidden so the tip does not linger into the next test.
    QToolTip::hideText();
}

// Ctrl+L brings the view back when the user had minimised it.
TEST_F(TrafficViewTest, TheKeyBringsBackAMinimisedView) {
    // The first trigger creates and shows the view; the second must restore it from minimised.
    Ui().acTraffic->trigger();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&View()));
    View().showMinimized();
    ASSERT_TRUE(QTest::qWaitFor([&] { return View().isMinimized(); }));
    Ui().acTraffic->trigger();
    EXPECT_TRUE(QTest::qWaitFor([&] { return !View().isMinimized(); }));
    EXPECT_TRUE(View().isVisible());
}

} // namespace
} // namespace dravik::test
