// The controller commands on their own thread: the window's event loop runs on, the steps are
// shown as they come, Esc and «Прервать» cancel, and closing waits for the port.
#include "WindowFixture.h"
#include "base/Text.h"
#include "support/Files.h"
#include "support/PseudoTerminal.h"
#include "support/Simulator.h"
#include "support/StreamingPeer.h"
#include "ui/CommandProgress.h"

#include <fstream>
#include <map>

#include <QAction>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QTimer>

namespace dravik::test {
namespace {

class BackgroundCommandsTest : public WindowTest {
protected:
    void MapComOne(const std::string& device) {
        std::ofstream(Settings) << "[ports]\r\ncom1=" << device << "\r\n";
    }

    QPushButton* AbortButton() const {
        return Window->findChild<QPushButton*>(QStringLiteral("btnAbort"));
    }

    // Starts the command and waits until it shows its first step.
    void StartAndWaitForAStep(QAction* command) {
        Press(command);
        ASSERT_TRUE(Window->IsCommandRunning());
        ASSERT_TRUE(QTest::qWaitFor([&] { return !Steps.isEmpty(); }, CommandDeadlineMs));
    }

    void SetUp() override {
        WindowTest::SetUp();
        QObject::connect(Window.get(), &ui::TfmMain::CommandStepShown,
                         [this](const QString& text) { Steps.append(text); });
    }

    QStringList Steps;
};

TEST_F(BackgroundCommandsTest, TheEventLoopRunsOnDuringAWriteAndASilentRead) {
    Simulator paced({"--pace"});
    Simulator silent({"--fault", "silent"});
    for (const auto& [simulator, command] :
         {std::pair{&paced, Ui().acIcWrite}, {&silent, Ui().acIcRead}}) {
        SCOPED_TRACE(command->objectName().toStdString());
        MapComOne(simulator->Link());
        Show(Sample());
        int ticks = 0;
        QTimer timer;
        timer.setInterval(10);
        QObject::connect(&timer, &QTimer::timeout, [&] { ++ticks; });
        timer.start();
        Press(command);
        ASSERT_TRUE(Window->IsCommandRunning()); // the press came back before the command ended
        ASSERT_TRUE(WaitForCommand());
        // A write lasts over a second and a half, a silent read near three: a blocked thread
        // would have let no tick through.
        EXPECT_GT(ticks, 20);
    }
}

// The steps a command went through, its repeats («…, Дубль N») left out.
QStringList WithoutRepeats(const QStringList& steps) {
    QStringList blocks;
    for (const QString& step : steps) {
        if (!step.contains(QStringLiteral(", Дубль "))) {
            blocks.append(step);
        }
    }
    return blocks;
}

TEST_F(BackgroundCommandsTest, ShowsTheStepsInTheUsersTermsInOrder) {
    Simulator dropping({"--fault", "drop=2"});
    MapComOne(dropping.Link());
    Press(Ui().acIcRead);
    ASSERT_TRUE(WaitForCommand());
    // The two dropped requests make the mask's repeats; a busy machine may add a repeat
    // elsewhere, which is no step of its own.
    EXPECT_EQ(WithoutRepeats(Steps), (QStringList{"маска", "пороги", "скрипт"}));
    EXPECT_TRUE(Steps.contains(QStringLiteral("маска, Дубль 3"))) << Steps.join('|').toStdString();
    Steps.clear();
    View().Tanks()->setData(View().Tanks()->index(1, ui::TankTableModel::ColHmin), 21);
    Press(Ui().acIcWrite);
    ASSERT_TRUE(WaitForCommand());
    // The look before the write, the copy of what the controller holds, only the block that
    // changes, and the proof.
    EXPECT_EQ(WithoutRepeats(Steps), (QStringList{"проверка", "копия", "пороги", "проверка"}));
    EXPECT_TRUE(Failures.Texts.isEmpty()) << Failures.Texts.join('\n').toStdString();
}

TEST_F(BackgroundCommandsTest, TheAbortButtonAndTheBusyBarExistOnlyWhileACommandRuns) {
    Simulator silent({"--fault", "silent"});
    MapComOne(silent.Link());
    EXPECT_EQ(AbortButton(), nullptr);
    StartAndWaitForAStep(Ui().acIcRead);
    ASSERT_NE(AbortButton(), nullptr);
    EXPECT_TRUE(AbortButton()->isVisible());
    EXPECT_EQ(AbortButton()->text(), QStringLiteral("Прервать"));
    EXPECT_NE(Window->findChild<QProgressBar*>(QStringLiteral("pbBusy")), nullptr);
    EXPECT_EQ(Window->findChild<QLabel*>(QStringLiteral("lblStep"))->text(),
              QStringLiteral("маска"));
    QTest::mouseClick(AbortButton(), Qt::LeftButton);
    ASSERT_TRUE(WaitForCommand());
    EXPECT_EQ(Failures.Texts, QStringList{QStringLiteral("Прервано.")});
    EXPECT_EQ(AbortButton(), nullptr);
    EXPECT_EQ(Window->findChild<QProgressBar*>(QStringLiteral("pbBusy")), nullptr);
    EXPECT_TRUE(Ui().acIcRead->isEnabled());
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

// Esc is pressed as the step is shown, so the command is still running: a write cancelled before
// it sent anything says only that; one cancelled after says what the controller may hold.
TEST_F(BackgroundCommandsTest, EscCancelsASilentReadAndAWriteWhichSaysWhatTheControllerMayHold) {
    Simulator silent({"--fault", "silent"});
    Simulator paced({"--pace"});
    const struct {
        const Simulator* simulator;
        QAction* command;
        QString step;   // Esc while this step is shown
        int occurrence; // for the how-manyth time
        QString message;
        bool sent; // whether the controller may have taken anything
    } cases[] = {
        {&silent, Ui().acIcRead, "маска", 1, QStringLiteral("Прервано."), false},
        {&paced, Ui().acIcWrite, "копия", 1, QStringLiteral("Прервано."), false},
        // Whether the thresholds' write went out before the Esc is the machine's to decide; the
        // message must agree with the controller either way.
        {&paced, Ui().acIcWrite, "пороги", 1,
         QStringLiteral("Прервано.\nКонтроллер может теперь хранить часть новой конфигурации. "),
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.step.toStdString());
        MapComOne(c.simulator->Link());
        Show(Sample());
        Failures.Texts.clear();
        Steps.clear();
        const std::map<int, uint16_t> before = c.simulator->State();
        const QMetaObject::Connection pressing =
            QObject::connect(Window.get(), &ui::TfmMain::CommandStepShown, [&] {
                if (Steps.count(c.step) == c.occurrence && Steps.last() == c.step) {
                    QTest::keyClick(Window.get(), Qt::Key_Escape);
                }
            });
        Press(c.command);
        ASSERT_TRUE(WaitForCommand());
        QObject::disconnect(pressing);
        ASSERT_EQ(Failures.Texts.size(), 1);
        const bool nothingSent = Failures.Texts[0] == QStringLiteral("Прервано.");
        if (c.sent && nothingSent) {
            EXPECT_EQ(c.simulator->State(), before) << "the window said nothing was written";
        } else {
            EXPECT_TRUE(Failures.Texts[0].startsWith(c.message)) << Failures.Texts[0].toStdString();
            if (!c.sent) {
                EXPECT_EQ(c.simulator->State(), before);
            }
        }
        EXPECT_TRUE(Ui().lblLastResult->text().contains(QStringLiteral("Прервано")))
            << Ui().lblLastResult->text().toStdString();
    }
}

// «Прервать» ends a read whose line never stops talking, or takes no bytes, as it ends a silent
// one: nothing on the line holds the command thread past its next look at the flag.
TEST_F(BackgroundCommandsTest, EscCancelsAReadOnALineThatStreamsOrStalls) {
    PseudoTerminal talking;
    const StreamingPeer peer(talking.MasterFd());
    PseudoTerminal stalled;
    for (PseudoTerminal* line : {&talking, &stalled}) {
        SCOPED_TRACE(line == &talking ? "streaming" : "stalled");
        if (line == &stalled) {
            stalled.FillSlaveOutput(); // at once before the command, which empties it at its end
        }
        MapComOne(line->SlavePath());
        Failures.Texts.clear();
        Steps.clear();
        StartAndWaitForAStep(Ui().acIcRead);
        QTest::qWait(100); // the request is under way, well within the stalled write's bound
        QTest::keyClick(Window.get(), Qt::Key_Escape);
        ASSERT_TRUE(WaitForCommand());
        ASSERT_EQ(Failures.Texts.size(), 1);
        EXPECT_EQ(Failures.Texts[0], QStringLiteral("Прервано."));
    }
}

TEST_F(BackgroundCommandsTest, ClosingDuringACommandCancelsItAndClosesOnceThePortIsFree) {
    Simulator silent({"--fault", "silent"});
    MapComOne(silent.Link());
    StartAndWaitForAStep(Ui().acIcRead);
    EXPECT_FALSE(Window->close()); // not yet: the port is still open
    EXPECT_TRUE(Window->isVisible());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !Window->isVisible(); }, CommandDeadlineMs));
    EXPECT_FALSE(Window->IsCommandRunning());
    EXPECT_TRUE(Failures.Texts.isEmpty()) << Failures.Texts.join('\n').toStdString();
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

TEST_F(BackgroundCommandsTest, AnUnaskedCloseDuringACommandSaysClosedOnceThePortIsFree) {
    Simulator silent({"--fault", "silent"});
    MapComOne(silent.Link());
    StartAndWaitForAStep(Ui().acIcRead);
    bool portOpenAtClose = true;
    QObject::connect(Window.get(), &ui::TfmMain::Closed,
                     [&] { portOpenAtClose = Window->IsCommandRunning(); });
    Window->CloseWithoutQuestion();
    EXPECT_TRUE(Window->isVisible());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !Window->isVisible(); }, CommandDeadlineMs));
    EXPECT_FALSE(portOpenAtClose);
    EXPECT_TRUE(Failures.Texts.isEmpty()) << Failures.Texts.join('\n').toStdString();
}

// As at an exit from beneath the event loop: the command is over when the call returns.
TEST_F(BackgroundCommandsTest, AnAbandonedCommandHasClosedItsPortWhenTheCallReturns) {
    Simulator silent({"--fault", "silent"});
    MapComOne(silent.Link());
    StartAndWaitForAStep(Ui().acIcRead);
    Window->AbandonCommand();
    EXPECT_FALSE(Window->IsCommandRunning());
    const std::string log = ReadBytes("port1.log");
    EXPECT_NE(log.find(Cp1251("  i COM1 закрыт\r\n")), std::string::npos) << log;
    EXPECT_NE(log.find(Cp1251("Завершено")), std::string::npos) << log;
}

TEST_F(BackgroundCommandsTest, TheCaptionBarShowsThePortItsDeviceAndTheLastResultWithItsTime) {
    Simulator simulator;
    MapComOne(simulator.Link());
    Window->SaveDialog1 = [this](QWidget*) {
        return QString::fromStdString(Dir.File("tanks.cfg"));
    };
    const QRegularExpression time(QStringLiteral(" \\d\\d:\\d\\d:\\d\\d$"));
    const struct {
        QAction* command;
        bool edited; // a threshold changed first
        QString result;
    } cases[] = {{Ui().acIcRead, false, QStringLiteral("Считано")},
                 {Ui().acIcWrite, false, QStringLiteral("Совпадает")},
                 {Ui().acIcWrite, true, QStringLiteral("Записано и проверено")},
                 {Ui().acWriteToFile, false, QStringLiteral("Сохранено: tanks.cfg")}};
    for (const auto& c : cases) {
        if (c.edited) {
            View().Tanks()->setData(View().Tanks()->index(1, ui::TankTableModel::ColHmin), 21);
        }
        Press(c.command);
        ASSERT_TRUE(WaitForCommand());
        const QString shown = Ui().lblLastResult->text();
        // A long device name is shortened in its middle; the tooltip has it whole.
        EXPECT_TRUE(shown.startsWith(QStringLiteral("COM1 /"))) << shown.toStdString();
        EXPECT_TRUE(shown.contains(QStringLiteral(" · ") + c.result)) << shown.toStdString();
        EXPECT_EQ(Ui().lblLastResult->toolTip(), QString::fromStdString(simulator.Link()));
        if (c.command != Ui().acWriteToFile) {
            EXPECT_TRUE(time.match(shown).hasMatch()) << shown.toStdString();
        }
    }
    EXPECT_TRUE(Failures.Texts.isEmpty()) << Failures.Texts.join('\n').toStdString();
    EXPECT_EQ(Notices, QStringList{QStringLiteral("Контроллер уже хранит эту конфигурацию.")});
}

} // namespace
} // namespace dravik::test
