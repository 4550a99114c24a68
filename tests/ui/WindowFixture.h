#pragma once

#include "FailureRecorder.h"
#include "QtPrinting.h"
#include "support/Messages.h"
#include "support/TempDir.h"
#include "ui/ConfigView.h"
#include "ui/TankTableModel.h"
#include "ui/UfmMain.h"

#include <memory>
#include <string>

#include <QAbstractItemView>
#include <QLineEdit>
#include <QMessageBox>
#include <QTableView>
#include <QTest>
#include <QToolBar>
#include <gtest/gtest.h>

namespace dravik::test {

// The real main window in a fresh folder (its current directory, so the link log lands there too)
// with its settings file and its history there and the message box replaced by a recorder.
class WindowTest : public testing::Test {
protected:
    WindowTest() : Settings(Dir.File("dravik_conf.ini")), History(Dir.File("history")) {}

    void SetUp() override {
        Window = std::make_unique<ui::TfmMain>(Settings);
        // Tests that are not about the question give up changed views, and count the questions.
        Window->SaveQuestion = [this](QWidget*) {
            ++Questions;
            return QMessageBox::Discard;
        };
        Window->HistoryPath = History;
        // Tests that are not about the look before a write go on writing, and keep what it showed.
        Window->WriteQuestion = [this](QWidget*, const QStringList& differences) {
            WriteQuestions.append(differences);
            return true;
        };
        Window->NoCopyQuestion = [this](QWidget*, const QString& why) {
            NoCopyQuestions.append(why);
            return false;
        };
        Window->OtherPortQuestion = [this](QWidget*, const QString& text) {
            OtherPortQuestions.append(text);
            return false;
        };
        Window->ShowNotice = [this](QWidget*, const QString& text) { Notices.append(text); };
        Window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(Window.get()));
    }

    void TearDown() override { Window.reset(); }

    // Waits for the controller command under way to end and its outcome to be shown.
    bool WaitForCommand() {
        return QTest::qWaitFor([&] { return !Window->IsCommandRunning(); }, CommandDeadlineMs);
    }

    // Presses the command's toolbar button, as the user does. A file's load runs on a thread of
    // its own: the press ends once the view shows the file or the failure was shown.
    void Press(QAction* command) {
        QTest::mouseClick(Ui().ToolBar1->widgetForAction(command), Qt::LeftButton);
        EXPECT_TRUE(WaitForLoad());
    }

    bool WaitForLoad() {
        return QTest::qWaitFor([&] { return !Window->IsLoading(); }, CommandDeadlineMs);
    }

    // Copies the record into the window as a read or a load does.
    void Show(const TTerminalConfig& config) {
        View().Show(config);
        Window->UpdateCommands();
    }

    const ui::TMainControls& Ui() const { return Window->Controls(); }
    ui::TConfigView& View() const { return *Window->Controls().View; }

    // The editor open on the cell, if any.
    QLineEdit* EditorOf(const QModelIndex& cell) const {
        QTableView* grid = View().Grid();
        for (QLineEdit* editor : grid->viewport()->findChildren<QLineEdit*>()) {
            if (editor->isVisible() &&
                editor->geometry().contains(grid->visualRect(cell).center())) {
                return editor;
            }
        }
        return nullptr;
    }

    // Clicks the cell, which opens its editor, and types over its text without storing it.
    QLineEdit* TypeInto(int row, int column, const QString& text) {
        QTableView* grid = View().Grid();
        const QModelIndex cell = View().Tanks()->index(row, column);
        grid->scrollTo(cell);
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->visualRect(cell).center());
        QLineEdit* editor = nullptr;
        if (!QTest::qWaitFor([&] { return (editor = EditorOf(cell)) != nullptr; })) {
            return nullptr;
        }
        editor->selectAll();
        QTest::keyClick(editor, Qt::Key_Delete);
        QTest::keyClicks(editor, text);
        return editor;
    }

    const ui::TTankRow& Row(int row) const { return View().Tanks()->Row(row); }

    // Sixteen tanks, the first three enabled with sound thresholds, and two script lines.
    static TTerminalConfig Sample() {
        TTerminalConfig config;
        config.Tanks[0] = {1, 10, 50, 90};
        config.Tanks[1] = {1, 20, 60, 95};
        config.Tanks[2] = {1, 5, 6, 7};
        config.Tanks[9] = {0, 3, 2, 1};
        config.Script.Add(" 04 01 02");
        config.Script.Add(" 00");
        return config;
    }

    static constexpr int CommandDeadlineMs = 30000; // generous: a loaded machine is slow

    TempDir Dir;
    std::string Settings;
    std::string History;
    int Questions = 0;
    QList<QStringList> WriteQuestions; // the differences each look before a write showed
    QStringList NoCopyQuestions;
    QStringList OtherPortQuestions; // each answered «Отмена» unless a test answers otherwise
    QStringList Notices;
    FailureRecorder Failures;
    std::unique_ptr<ui::TfmMain> Window;
};

} // namespace dravik::test
