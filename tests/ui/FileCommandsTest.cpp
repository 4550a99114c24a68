/*
 * Tests the window's load and save commands by pressing the toolbar actions, with both file
 * dialogs replaced by a stub that returns the path the test last chose. Each test shows a
 * configuration, presses write or load, then compares several things with what is expected: the
 * view's committed content, the tank rows, the enabled state of the controller actions and the
 * collected failure texts. A file near the size bound is loaded while the window keeps running, so
 * those tests wait with WaitForLoad before checking. The last two tests open the real Qt dialogs
 * and accept them from a zero-delay timer that runs inside the dialog's modal loop.
 */
#include "WindowFixture.h"
#include "config/ConfigFile.h"
#include "config/FileContent.h"
#include "support/Files.h"
#include "ui/FileDialogs.h"
#include "ui/ScriptEditorText.h"

#include <fstream>
#include <iterator>
#include <string>
#include <sys/stat.h>
#include <vector>

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QListView>
#include <QPlainTextEdit>
#include <QTimer>

namespace dravik::test {
namespace {

// Count of zeros in each script item of the bound-sized file; with "<item>", "</item>" and the
// newline, each item line is 214 bytes.
constexpr size_t LargeLineLength = 200;

using ui::EditorLineBytesMax;
using ui::EditorLinesMax;

class FileCommandsTest : public WindowTest {
protected:
    // Both dialog hooks are replaced, so no test here opens a real dialog through a press.
    void SetUp() override {
        WindowTest::SetUp();
        // The lambdas read Chosen only when a dialog is asked for, so Choose may be called at any
        // point before each press.
        Window->OpenDialog1 = [this](QWidget*) { return Chosen; };
        Window->SaveDialog1 = [this](QWidget*) { return Chosen; };
    }

    // Sets the path the next open or save returns; the cancel test passes an empty path through
    // here.
    void Choose(const std::string& path) { Chosen = QString::fromStdString(path); }

    // What the view holds, as a write or a save would take it.
    TTerminalConfig ViewContent() { return View().CommitEdit(); }

    // Empty until Choose is first called.
    QString Chosen;
};

// A disabled tank keeps its thresholds through the file: they are the user's to enable again.
TEST_F(FileCommandsTest, LoadShowsWhatSaveWroteDisabledTanksWithTheirThresholds) {
    const TTerminalConfig sample = Sample();
    Show(sample);
    Choose(Dir.File("tanks.cfg"));
    Press(Ui().acWriteToFile);
    ASSERT_TRUE(Failures.Texts.isEmpty()) << Failures.Texts.join('\n').toStdString();

    // A different configuration with one tank set, so the load has to replace what the view shows
    // rather than match it by chance.
    TTerminalConfig other;
    other.Tanks[5] = {1, 1, 2, 3};
    Show(other);
    Press(Ui().acLoadFromFile);
    ASSERT_TRUE(Failures.Texts.isEmpty()) << Failures.Texts.join('\n').toStdString();

    // The load fills all 16 rows even though the shown configuration set only one tank.
    EXPECT_EQ(View().Tanks()->rowCount(), 16);
    EXPECT_TRUE(Ui().acIcWrite->isEnabled());
    EXPECT_EQ(ViewContent(), sample);
    // Row 9 comes back disabled with its three thresholds rather than zeros.
    EXPECT_EQ(Row(9), (ui::TTankRow{9, false, 3, 2, 1}));
}

TEST_F(FileCommandsTest, SaveRightAfterStartWritesSixteenDisabledTanksAndTheScriptText) {
    // No configuration has been shown yet, so the view has no tank rows, only this script text.
    View().Script()->setPlainText(QStringLiteral(" 00"));
    Choose(Dir.File("fresh.cfg"));
    Press(Ui().acWriteToFile);
    EXPECT_FALSE(Ui().acIcWrite->isEnabled()); // still no rows
    // The script is cleared so that only the load can put " 00" back.
    View().Script()->clear();
    Press(Ui().acLoadFromFile);
    TTerminalConfig expected;
    expected.Script.Add(" 00");
    EXPECT_EQ(ViewContent(), expected);
    EXPECT_TRUE(Failures.Texts.isEmpty()) << Failures.Texts.join('\n').toStdString();
}

// Every byte a script line can hold in a file comes back from the window unchanged.
TEST_F(FileCommandsTest, LoadAndSaveWithoutEditsKeepEveryByteOfTheScriptLines) {
    TTerminalConfig config = Sample();
    config.Tanks[9] = {}; // a load zeroes a disabled tank
    std::string low;
    std::string high;
    // low gets bytes 0x20..0x7F (96 of them) and high gets 0x80..0xFF (128), so together they
    // cover every byte from the space upward.
    for (int byte = 0x20; byte <= 0xFF; ++byte) {
        (byte < 0x80 ? low : high) += static_cast<char>(byte);
    }
    config.Script.Assign(
        std::vector<std::string>{low, high, "\xA0\x98\xA0", " 01\r 02\r", "\r", "", " 00", ""});
    // The file is made by the same writer a save uses, so byte equality of the two files shows
    // that a load followed by a save changes nothing.
    const std::string written = ConfigToXml(config);
    std::ofstream(Dir.File("every.cfg"), std::ios::binary) << written;
    Choose(Dir.File("every.cfg"));
    Press(Ui().acLoadFromFile);
    Choose(Dir.File("again.cfg"));
    Press(Ui().acWriteToFile);
    ASSERT_TRUE(Failures.Texts.isEmpty()) << Failures.Texts.join('\n').toStdString();
    EXPECT_EQ(ReadBytes(Dir.File("again.cfg")), written);
}

TEST_F(FileCommandsTest, AScriptTextEndingInALineBreakSavesNoEmptyLine) {
    // In each case a trailing line break ends the last line instead of starting an empty one: "\n"
    // alone is one empty line, and empty text is no lines.
    const struct {
        QString text;
        std::vector<std::string> lines;
    } cases[] = {
        {QStringLiteral(" 01\n 00\n"), {" 01", " 00"}},
        {QStringLiteral(" 01\n 00"), {" 01", " 00"}},
        {QStringLiteral(" 01\n\n"), {" 01", ""}},
        {QStringLiteral("\n"), {""}},
        {QString(), {}},
    };
    for (const auto& c : cases) {
        View().Script()->setPlainText(c.text);
        TTerminalConfig expected;
        expected.Script.Assign(c.lines);
        // The case's text is streamed so a failure names which case it was.
        EXPECT_EQ(ViewContent(), expected) << c.text.toStdString();
    }
}

TEST_F(FileCommandsTest, CancelledDialogsChangeNothingAndShowNothing) {
    Show(Sample());
    // An empty path is what the stub returns for both the open and the save.
    Choose("");
    Press(Ui().acWriteToFile);
    Press(Ui().acLoadFromFile);
    EXPECT_TRUE(Failures.Texts.isEmpty());
    EXPECT_EQ(ViewContent(), Sample());
}

TEST_F(FileCommandsTest, LoadOfAMissingOrBrokenFileLeavesTheWindowUnchanged) {
    const std::string broken = Dir.File("broken.cfg");
    // Text that is not XML, so the parser fails on the prolog.
    std::ofstream(broken) << "not xml";
    const std::string fifo = Dir.File("fifo.cfg");
    // A named pipe passes the existence check but is no regular file; the expected message shows
    // the loader refuses it before reading, where a blocking open without a writer would hang.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0666), 0);
    const struct {
        std::string path;
        QString message;
    } cases[] = {
        {Dir.File("missing.cfg"), QStringLiteral("Cannot open file \"%1\". ")
                                      .arg(QString::fromStdString(Dir.File("missing.cfg")))},
        {broken, QStringLiteral("Invalid Document: Unexpected text in file prolog.")},
        {fifo, QStringLiteral("Cannot open file \"%1\". Not a regular file.")
                   .arg(QString::fromStdString(fifo))},
    };
    for (const auto& c : cases) {
        Show(Sample());
        // Cleared on each case because exactly one failure is expected per load.
        Failures.Texts.clear();
        Choose(c.path);
        Press(Ui().acLoadFromFile);
        ASSERT_EQ(Failures.Texts.size(), 1) << c.path;
        // startsWith because the message may go on after the part shown here.
        EXPECT_TRUE(Failures.Texts[0].startsWith(c.message)) << Failures.Texts[0].toStdString();
        EXPECT_EQ(View().Tanks()->rowCount(), 16);
        EXPECT_TRUE(Ui().acIcWrite->isEnabled());
        EXPECT_EQ(ViewContent(), Sample());
    }
}

// A file at the size bound is read and parsed off the window's thread (a timer on the window's
// loop ticks on meanwhile), and its script, too large for the editor, is listed for viewing; a
// save keeps every line.
TEST_F(FileCommandsTest, AFileAtTheSizeBoundLoadsWhileTheWindowGoesOn) {
    const std::string head = "<configure><tanks/><script>\n";
    const std::string tail = "</script></configure>\n";
    const std::string item = "<item>" + std::string(LargeLineLength, '0') + "</item>\n";
    // Head and tail take 28 and 22 bytes, and the division rounds down, so the file stays within
    // MaxFileBytes and falls short of it by less than one 214-byte item.
    const size_t lines = (MaxFileBytes - head.size() - tail.size()) / item.size();
    const std::string path = Dir.File("large.cfg");
    {
        std::ofstream out(path, std::ios::binary);
        out << head;
        for (size_t i = 0; i < lines; ++i) {
            out << item;
        }
        out << tail;
    }
    Choose(path);
    // The timer lives on the window's thread, so ticks rise only if that thread's event loop ran
    // while the load was in progress.
    int ticks = 0;
    QTimer timer;
    timer.setInterval(10);
    QObject::connect(&timer, &QTimer::timeout, [&] { ++ticks; });
    timer.start();
    // A real click on the toolbar button; the checks just after it show the click returned while
    // loading was still going on.
    QTest::mouseClick(Ui().ToolBar1->widgetForAction(Ui().acLoadFromFile), Qt::LeftButton);
    EXPECT_TRUE(Window->IsLoading()) << "the press came back before the file was read";
    EXPECT_FALSE(Ui().acIcRead->isEnabled()) << "no other command while it loads";
    ASSERT_TRUE(WaitForLoad());
    EXPECT_GT(ticks, 0) << "the window's loop ran during the load";
    EXPECT_TRUE(Failures.Texts.isEmpty()) << Failures.Texts.join('\n').toStdString();
    EXPECT_EQ(View().Config().Script.Count(), static_cast<int>(lines));
    // The script is too large for the editor, so the editor is hidden and the list is shown in its
    // place.
    EXPECT_TRUE(View().Script()->isHidden());
    EXPECT_FALSE(View().ScriptList()->isHidden());
    EXPECT_EQ(View().ScriptList()->model()->rowCount(), static_cast<int>(lines));
    EXPECT_TRUE(Window->findChild<QLabel*>(QStringLiteral("lblScriptListed"))
                    ->text()
                    .contains(QString::number(lines)));
    EXPECT_TRUE(Ui().acIcRead->isEnabled());

    const std::string saved = Dir.File("saved.cfg");
    Choose(saved);
    Press(Ui().acWriteToFile);
    ASSERT_TRUE(Failures.Texts.isEmpty()) << Failures.Texts.join('\n').toStdString();
    // Saved with the writer's layout, the file is larger than a load takes: parsed here in full.
    EXPECT_EQ(ParseConfig(ReadBytes(saved)).Script.Count(), static_cast<int>(lines));
}

// The editor takes a script within its bounds; beyond them the lines are listed, the refused ones
// marked as in the editor, and the next script within the bounds goes back to the editor.
TEST_F(FileCommandsTest, AScriptBeyondTheEditorsBoundsIsListedWithItsMarks) {
    struct Case {
        const char* what;
        std::vector<std::string> lines;
        bool listed;
    };
    // EditorLinesMax + 1 lines, one past the editor's line bound.
    std::vector<std::string> many(EditorLinesMax + 1, "");
    many.back() = "zz"; // no command: the write refuses it
    std::vector<std::string> atBound(EditorLinesMax, "");
    // Each bound is tried at its limit and one past it, and the last case checks that a short
    // script goes back to the editor after a listed one.
    const Case cases[] = {
        {"lines at the bound", atBound, false},
        {"one line more", many, true},
        {"a line at its bound", {std::string(EditorLineBytesMax, ';')}, false},
        {"a line beyond it", {std::string(EditorLineBytesMax + 1, ';')}, true},
        {"a short script", {" 04 01 02", " 00"}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TTerminalConfig config = Sample();
        config.Script.Assign(c.lines);
        const std::string path = Dir.File("script.cfg");
        // Written directly by SaveConfigFile, so the window's own save plays no part in making the
        // input.
        SaveConfigFile(path, config);
        Choose(path);
        Press(Ui().acLoadFromFile);
        ASSERT_TRUE(WaitForLoad());
        ASSERT_TRUE(Failures.Texts.isEmpty()) << Failures.Texts.join('\n').toStdString();
        EXPECT_EQ(View().ScriptList()->isHidden(), !c.listed);
        EXPECT_EQ(View().Script()->isHidden(), c.listed);
        // Even when listed, every line stays part of the configuration.
        EXPECT_EQ(ViewContent(), config);
    }

    TTerminalConfig config = Sample();
    config.Script.Assign(many);
    SaveConfigFile(Dir.File("many.cfg"), config);
    Choose(Dir.File("many.cfg"));
    Press(Ui().acLoadFromFile);
    ASSERT_TRUE(WaitForLoad());
    View().Review();
    const QAbstractItemModel& list = *View().ScriptList()->model();
    // Row EditorLinesMax is the "zz" line, counted from zero; the size label counts from one,
    // hence EditorLinesMax + 1 below.
    const QModelIndex last = list.index(EditorLinesMax, 0);
    EXPECT_TRUE(list.data(last, Qt::ToolTipRole).toString().startsWith("Ошибка загрузки скрипта"));
    // A line that passes the check has no tooltip at all.
    EXPECT_FALSE(list.data(list.index(0, 0), Qt::ToolTipRole).isValid());
    EXPECT_TRUE(View().ScriptSize()->text().endsWith(
        QStringLiteral("строк с ошибками: 1, первая — %1").arg(EditorLinesMax + 1)));
}

TEST_F(FileCommandsTest, FailedSaveLeavesTheViewAndRecordsItsContent) {
    Show(Sample());
    // The folder does not exist, so the save must fail and report exactly one failure.
    Choose(Dir.File("no/such/folder/x.cfg"));
    Press(Ui().acWriteToFile);
    EXPECT_EQ(Failures.Texts.size(), 1);
    EXPECT_EQ(View().Config(), Sample());
    EXPECT_EQ(View().Tanks()->rowCount(), 16);
}

// The real dialogs: one filter, the default suffix, a name that does not exist accepted.
TEST_F(FileCommandsTest, OpenDialogTakesANameThatDoesNotExistAndAddsTheSuffix) {
    QString filter;
    QString suffix;
    // Starts true so the final check fails if the timer never found a dialog.
    bool asksBeforeReplacing = true;
    // The ask call blocks in the dialog's modal loop, and this zero-delay timer runs inside that
    // loop once the dialog is up.
    QTimer::singleShot(0, [&] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (dialog == nullptr) {
            return;
        }
        filter = dialog->nameFilters().join('|');
        suffix = dialog->defaultSuffix();
        asksBeforeReplacing = !dialog->testOption(QFileDialog::DontConfirmOverwrite);
        dialog->setDirectory(QString::fromStdString(Dir.Path()));
        dialog->selectFile(QStringLiteral("new"));
        static_cast<QDialog*>(dialog)->accept(); // the dialog's own check runs
    });
    const QString chosen = ui::AskOpenConfigFile(Window.get());
    // "new" does not exist yet; the default suffix turns it into new.cfg.
    EXPECT_EQ(chosen, QString::fromStdString(Dir.File("new.cfg")));
    EXPECT_EQ(filter, QStringLiteral("*.cfg"));
    EXPECT_EQ(suffix, QStringLiteral("cfg"));
    EXPECT_FALSE(asksBeforeReplacing);
}

TEST_F(FileCommandsTest, SaveDialogReplacesAnExistingFileWithoutAsking) {
    std::ofstream(Dir.File("old.cfg")) << "old";
    QTimer::singleShot(0, [&] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (dialog == nullptr) {
            return;
        }
        dialog->setDirectory(QString::fromStdString(Dir.Path()));
        dialog->selectFile(QStringLiteral("old.cfg"));
        static_cast<QDialog*>(dialog)->accept(); // the dialog's own check runs
    });
    EXPECT_EQ(ui::AskSaveConfigFile(Window.get()), QString::fromStdString(Dir.File("old.cfg")));
    // No confirmation box is left open after the existing file is picked.
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

} // namespace
} // namespace dravik::test
