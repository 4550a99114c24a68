// A changed view is never replaced or dropped without the question «Сохранить изменения в
// файл?»; the caption carries the marker of a changed view.
#include "WindowFixture.h"
#include "config/ConfigFile.h"
#include "support/Simulator.h"

#include <cstdio>
#include <fstream>

#include <QAction>
#include <QApplication>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>

namespace dravik::test {
namespace {

// Adds to the window fixture a simulator mapped as com1, a save dialog that returns the kept path,
// and an open dialog that returns a second config file, so that Save and Load answers act on real
// files.
class UnsavedChangesTest : public WindowTest {
protected:
    void SetUp() override {
        WindowTest::SetUp();
        // Mapping com1 to the simulator lets a Read answered with Discard or Save reach a
        // controller and leave port1.log in the test folder.
        std::ofstream(Settings) << "[ports]\r\ncom1=" << Controller.Link() << "\r\n";
        Window->SaveDialog1 = [this](QWidget*) { return QString::fromStdString(Kept); };
        // A file other than the view, for the load to bring in.
        TTerminalConfig other;
        // Tank 8 differs from Sample, so a load of this file visibly replaces the view's content.
        other.Tanks[7] = {1, 1, 2, 3};
        SaveConfigFile(Other, other);
        Window->OpenDialog1 = [this](QWidget*) { return QString::fromStdString(Other); };
    }

    static void SaveConfigFile(const std::string& path, const TTerminalConfig& config) {
        // Inside the class the bare name finds this static member, so the body names the namespace
        // function explicitly rather than calling itself.
        dravik::SaveConfigFile(path, config);
    }

    // The sample with the user's edit of tank 1's alarm level.
    TTerminalConfig ShowEdited() {
        Show(Sample());
        // The edit goes through the model, like a confirmed cell edit, and the returned record is
        // Sample with only that field changed, for comparing with what was saved or is still
        // shown.
        View().Tanks()->setData(View().Tanks()->index(0, ui::TankTableModel::ColHhigh), 91);
        TTerminalConfig edited = Sample();
        edited.Tanks[0].hhigh = 91;
        return edited;
    }

    // CommitEdit returns the record the view holds, including a value still open in a cell editor,
    // which the typed-value test relies on.
    TTerminalConfig ViewContent() { return View().CommitEdit(); }

    void Answer(QMessageBox::StandardButton answer) {
        // Replaces the fixture's Discard answer and counts each question, so callers reset
        // Questions before the action they check.
        Window->SaveQuestion = [this, answer](QWidget*) {
            ++Questions;
            return answer;
        };
    }

    test::Simulator Controller;
    std::string Kept = Dir.File("kept.cfg");
    std::string Other = Dir.File("other.cfg");
};

TEST_F(UnsavedChangesTest, TheCaptionMarksAnEditUntilASaveOrAWrite) {
    // [*] is Qt's placeholder for the modified marker, shown only while isWindowModified is true.
    EXPECT_EQ(Window->windowTitle(), QStringLiteral("dravik-conf v0.1[*]"));
    Show(Sample()); // the window's own filling is no edit
    EXPECT_FALSE(Window->isWindowModified());
    View().Script()->appendPlainText(QStringLiteral(" 00"));
    EXPECT_TRUE(Window->isWindowModified());
    // Writing to the kept file clears the marker without any question.
    Press(Ui().acWriteToFile);
    EXPECT_FALSE(Window->isWindowModified());
    ShowEdited();
    EXPECT_TRUE(Window->isWindowModified());
    Press(Ui().acIcWrite);
    // The marker clears only once the write to the controller has ended, so the check waits for
    // the command first.
    ASSERT_TRUE(WaitForCommand());
    EXPECT_TRUE(Failures.Texts.isEmpty()) << Failures.Texts.join('\n').toStdString();
    EXPECT_FALSE(Window->isWindowModified());
    EXPECT_EQ(Questions, 0); // neither a save nor a write replaces the view
}

// A value typed into a cell and not yet confirmed is an edit: its loss is asked about too.
TEST_F(UnsavedChangesTest, ReadLoadAndCloseAskAboutAValueStillBeingTyped) {
    enum Action { Read, Load, Close };
    for (const Action action : {Read, Load, Close}) {
        SCOPED_TRACE(action);
        Show(Sample());
        // The window lives across loop passes, so each pass resets the marker, the count and the
        // answer before typing.
        Window->setWindowModified(false);
        Questions = 0;
        Answer(QMessageBox::Cancel);
        // The editor stays open with 77 typed, and nothing is stored in the model yet.
        QLineEdit* editor = TypeInto(0, ui::TankTableModel::ColHhigh, QStringLiteral("77"));
        ASSERT_NE(editor, nullptr);
        EXPECT_TRUE(Window->isWindowModified());
        switch (action) {
        case Read:
            // Keys go to the open editor so the window's shortcuts fire while the cell still has
            // focus, as they would for a user.
            QTest::keyClick(editor, Qt::Key_F5);
            break;
        case Load:
            QTest::keyClick(editor, Qt::Key_O, Qt::ControlModifier);
            break;
        case Close:
            Window->close();
            break;
        }
        // After a Cancel nothing should be loading, so this wait only confirms that no load began.
        EXPECT_TRUE(WaitForLoad());
        EXPECT_EQ(Questions, 1);
        EXPECT_TRUE(Window->isVisible());
        EXPECT_FALSE(Window->IsCommandRunning());
        EXPECT_EQ(ViewContent().Tanks[0].hhigh, 77); // the typed value is still there
    }
}

TEST_F(UnsavedChangesTest, ReadLoadAndCloseAskAndFollowEachAnswer) {
    enum Action { Read, Load, Close };
    for (const Action action : {Read, Load, Close}) {
        for (const QMessageBox::StandardButton answer :
             {QMessageBox::Cancel, QMessageBox::Discard, QMessageBox::Save}) {
            SCOPED_TRACE(testing::Message() << "action " << action << ", answer " << answer);
            // Each pass starts with neither the kept file nor the link log, so their presence
            // below comes only from this pass.
            std::remove(Kept.c_str());
            std::remove("port1.log");
            // A Close in an earlier pass may have hidden the window.
            Window->show();
            const TTerminalConfig edited = ShowEdited();
            Answer(answer);
            Questions = 0;
            if (action == Read) {
                Press(Ui().acIcRead);
                ASSERT_TRUE(WaitForCommand());
            } else if (action == Load) {
                Press(Ui().acLoadFromFile);
            } else {
                Window->close();
            }
            EXPECT_EQ(Questions, 1);
            EXPECT_TRUE(Failures.Texts.isEmpty()) << Failures.Texts.join('\n').toStdString();
            // Discard and Save both let the action proceed; only Cancel stops it.
            const bool goesOn = answer != QMessageBox::Cancel;
            // Cancel sends nothing: no connection was even opened.
            EXPECT_EQ(std::ifstream("port1.log").good(), goesOn && action == Read);
            EXPECT_EQ(std::ifstream(Kept).good(), answer == QMessageBox::Save);
            if (answer == QMessageBox::Save) {
                TTerminalConfig saved;
                saved = ReadConfigFile(Kept);
                EXPECT_EQ(saved, edited); // a disabled tank's thresholds included
            }
            if (action == Close) {
                // A closed window is hidden unless the answer was Cancel.
                EXPECT_EQ(Window->isVisible(), !goesOn);
            } else if (goesOn) {
                EXPECT_FALSE(Window->isWindowModified());
                // After a Read or a Load that went on, the view holds the controller's or the
                // other file's content instead of the edit.
                EXPECT_NE(ViewContent(), edited);
            }
            if (!goesOn) {
                EXPECT_TRUE(Window->isWindowModified());
                EXPECT_EQ(ViewContent(), edited);
            }
        }
    }
}

// A signal is not the user's click: nobody may be there to answer, so the edits are dropped.
TEST_F(UnsavedChangesTest, AnUnaskedCloseDropsTheEditsWithoutTheQuestion) {
    ShowEdited();
    Questions = 0;
    int closed = 0;
    QObject::connect(Window.get(), &ui::TfmMain::Closed, [&] { ++closed; });
    // The edit is not saved and not asked about, yet Closed is still emitted, exactly once.
    Window->CloseWithoutQuestion();
    EXPECT_EQ(Questions, 0);
    EXPECT_EQ(closed, 1);
    EXPECT_FALSE(Window->isVisible());
    EXPECT_FALSE(std::ifstream(Kept).good());
    EXPECT_TRUE(Failures.Texts.isEmpty()) << Failures.Texts.join('\n').toStdString();
}

TEST_F(UnsavedChangesTest, TheQuestionOffersQtsSaveDiscardAndCancelInRussian) {
    QString text;
    QStringList buttons;
    // Runs once the event loop turns inside the box's modal exec, records its text and button
    // labels, then cancels it. If no modal box is active the lambda does nothing, the strings stay
    // empty and the checks below fail.
    QTimer::singleShot(0, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (box == nullptr) {
            return;
        }
        text = box->text();
        for (QAbstractButton* button : box->buttons()) {
            // Mnemonic ampersands are removed so the comparison is made with the visible labels.
            buttons.append(button->text().remove('&'));
        }
        box->button(QMessageBox::Cancel)->click();
    });
    EXPECT_EQ(ui::AskSaveChanges(Window.get()), QMessageBox::Cancel);
    EXPECT_EQ(text, QStringLiteral("Сохранить изменения в файл?"));
    // The button order in a message box depends on the platform's layout, so both lists are
    // compared sorted.
    buttons.sort();
    EXPECT_EQ(buttons, (QStringList{"Отклонить", "Отмена", "Сохранить"}));
}

} // namespace
} // namespace dravik::test
