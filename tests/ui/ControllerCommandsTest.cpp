/*
 * Tests for the main window's controller commands (read, write, compare). Each test runs them
 * against a simulated controller or a refused port and checks what the window shows afterwards:
 * table rows, script text, enabled actions, cursor, and the failure texts and advice gathered in
 * Failures. A fixture test points COM1 at a simulator's link through the settings file, presses an
 * action, waits with WaitForCommand, and compares the view with what a separate terminal reads
 * from the simulator. Open errors are forced by installing FailingOpen through ScopedSerialDevice.
 * Host details for the advice come from a FixtureTree and the window's AdviceHost callbacks.
 */
#include "WindowFixture.h"
#include "platform/posix/link/SerialDevice.h"
#include "protocol/ConfigTransfer.h"
#include "protocol/WriteFailures.h"
#include "support/FailingOpen.h"
#include "support/FixtureTree.h"
#include "support/Simulator.h"
#include "ui/CommandAdvice.h"
#include "ui/TankTableModel.h"

#include <algorithm>
#include <cerrno>
#include <fstream>
#include <sys/stat.h>

#include <QAction>
#include <QApplication>
#include <QFileInfo>
#include <QLabel>
#include <QPlainTextEdit>
#include <QStackedWidget>

namespace dravik::test {
namespace {

// Adds helpers over WindowTest for reaching a simulator: mapping COM1, reading the simulator's
// configuration without the window, and a read that must leave sixteen rows before a test goes on.
class ControllerCommandsTest : public WindowTest {
protected:
    // Points COM1 at the device through the settings file's port map, as a user would.
    void MapComOne(const std::string& device) {
        // The stream is a temporary, so the file is flushed and closed at the end of this
        // statement, before any command reads it; it replaces the whole settings file, so any
        // earlier section is dropped.
        std::ofstream(Settings) << "[ports]\r\ncom1=" << device << "\r\n";
    }

    // The configuration the simulator holds, read by a terminal of its own.
    TTerminalConfig HeldBy(const Simulator& simulator) {
        // The resolver is fixed to the simulator's link, so this read bypasses the window's port
        // map and its view, and gives an independent copy to compare against.
        TTerminal terminal({.Resolver = FixedDevice(simulator.Link())});
        TTerminalConfig config;
        ReadConfig(terminal, config);
        return config;
    }

    // Goes through the view's CommitEdit, the same call the tests use on both sides of their
    // comparisons with the controller's copy.
    TTerminalConfig ViewContent() { return View().CommitEdit(); }

    // The assertions here are fatal only to this helper: on failure it returns early, and the
    // calling test runs on unless it checks for a fatal failure itself.
    void ReadFrom(const Simulator& simulator) {
        MapComOne(simulator.Link());
        Press(Ui().acIcRead);
        ASSERT_TRUE(WaitForCommand());
        ASSERT_TRUE(Failures.Texts.isEmpty()) << Failures.Texts.join('\n').toStdString();
        ASSERT_EQ(View().Tanks()->rowCount(), 16);
    }

    // Row r's two registers are 36 + 2r and 37 + 2r. For row 1 that is 38, which holds Hmin in the
    // high byte and Hmax in the low byte, and 39, which holds the alarm level.
    static constexpr int ThresholdRegister = 36; // two per tank from here
};

TEST_F(ControllerCommandsTest, ReadFromTheSimulatorFillsSixteenRowsAndTheScript) {
    Simulator simulator;
    ReadFrom(simulator);
    // The number column counts from one, so row 0 shows 1 and row 15 shows 16.
    for (int row = 0; row < 16; ++row) {
        EXPECT_EQ(View().Tanks()->index(row, ui::TankTableModel::ColNpp).data().toInt(), row + 1);
    }
    // Row 1 holds the simulator's starting values for tank 2: active, Hmin 20, Hmax 60, alarm 85.
    // Row 3 starts inactive.
    EXPECT_EQ(Row(1), (ui::TTankRow{1, true, 20, 60, 85}));
    EXPECT_FALSE(Row(3).active);
    EXPECT_FALSE(View().Script()->toPlainText().isEmpty());
    EXPECT_TRUE(Ui().acIcWrite->isEnabled());
    // The busy cursor set for the command must be removed once it ends.
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    // The view must hold exactly what an independent read of the controller returns.
    EXPECT_EQ(ViewContent(), HeldBy(simulator));
}

TEST_F(ControllerCommandsTest, WriteStoresACellStillBeingEditedAndSendsIt) {
    Simulator simulator;
    ReadFrom(simulator);
    // TypeInto returns null when it finds no editor to type into. A non-null result means the
    // value 33 is typed but not yet committed when Write is pressed.
    ASSERT_NE(TypeInto(1, ui::TankTableModel::ColHmin, QStringLiteral("33")), nullptr);
    Press(Ui().acIcWrite);
    ASSERT_TRUE(WaitForCommand());
    EXPECT_TRUE(Failures.Texts.isEmpty()) << Failures.Texts.join('\n').toStdString();
    // Register 38 packs the typed Hmin with the unchanged Hmax: 33 << 8 | 60 = 8448 + 60 = 8508.
    EXPECT_EQ(simulator.State()[ThresholdRegister + 2], 33 << 8 | 60);
    TTerminalConfig expected = ViewContent();
    EXPECT_EQ(expected.Tanks[1].hmin, 33);
    EXPECT_EQ(HeldBy(simulator), expected);
    EXPECT_TRUE(Ui().acIcWrite->isEnabled());
}

TEST_F(ControllerCommandsTest, WriteRefusedByValidationLeavesTheViewAsItWas) {
    Simulator simulator;
    ReadFrom(simulator);
    // A snapshot of every register, so the final check proves that nothing was written at all.
    const std::map<int, uint16_t> before = simulator.State();
    // Activates row 4 (tank 5) and gives it values that must fail validation, so Write is refused.
    View().Tanks()->setData(View().Tanks()->index(4, ui::TankTableModel::ColActive), Qt::Checked,
                            Qt::CheckStateRole);
    for (const auto& [column, value] : {std::pair{ui::TankTableModel::ColHmin, 50},
                                        {ui::TankTableModel::ColHmax, 50},
                                        {ui::TankTableModel::ColHhigh, 60}}) {
        View().Tanks()->setData(View().Tanks()->index(4, column), value);
    }
    const TTerminalConfig shown = ViewContent();
    Press(Ui().acIcWrite);
    ASSERT_TRUE(WaitForCommand());
    EXPECT_EQ(Failures.Texts,
              QStringList{QStringLiteral("Резервуар 5:\n50 не в диапазоне 51..99.")});
    // A refused write must neither reset nor commit anything: both the view's content and its
    // stored configuration stay as shown before.
    EXPECT_EQ(ViewContent(), shown);
    EXPECT_EQ(View().Config(), shown);
    // The whole configuration is checked before the port opens: not even the mask goes out.
    EXPECT_EQ(simulator.State(), before);
    EXPECT_TRUE(Ui().acIcWrite->isEnabled());
}

TEST_F(ControllerCommandsTest, WriteThatTheControllerDoesNotKeepShowsTheDifference) {
    // The fault pins register 39, the alarm level of row 1, so a read-back after the write finds
    // 85 instead of 86.
    Simulator simulator({"--fault", "stuck=39"}); // tank 2's alarm level stays 85
    ReadFrom(simulator);
    View().Tanks()->setData(View().Tanks()->index(1, ui::TankTableModel::ColHhigh), 86);
    Press(Ui().acIcWrite);
    ASSERT_TRUE(WaitForCommand());
    // The thresholds were taken: the write stopped part way, and the way back is named.
    ASSERT_EQ(Failures.Texts.size(), 1);
    // The failure text has four lines: a heading, the differing field, what may now be stored, and
    // the path of the saved copy.
    const QStringList lines = Failures.Texts[0].split('\n');
    ASSERT_EQ(lines.size(), 4) << Failures.Texts[0].toStdString();
    EXPECT_EQ(lines.mid(0, 3),
              (QStringList{QStringLiteral("Контроллер хранит не то, что записано:"),
                           QStringLiteral("Резервуар 2, Авария: ожидалось 86, в контроллере 85."),
                           QStringLiteral("Контроллер может теперь хранить часть новой "
                                          "конфигурации. Записано: пороги.")}));
    const std::vector<THistoryEntry> kept = ListHistory(History);
    // Two copies are kept: one from the read and one saved just before the write started.
    ASSERT_EQ(kept.size(), 2); // the read's copy and the one before the write
    const auto before = std::find_if(kept.begin(), kept.end(), [](const THistoryEntry& entry) {
        return entry.Reason == THistoryReason::BeforeWrite;
    });
    ASSERT_NE(before, kept.end());
    // The last line must name the copy made before the write, not the one from the read.
    EXPECT_TRUE(lines[3].contains(QString::fromStdString(before->Path))) << lines[3].toStdString();
    // How to put the copy back, then what a read-back difference means.
    EXPECT_EQ(
        Failures.Advice,
        QStringList{
            QStringLiteral("Вернуть прежнюю конфигурацию: «История» (Ctrl+H), "
                           "выбрать копию ") +
            QFileInfo(QString::fromStdString(before->Path)).fileName() +
            QStringLiteral(", «Открыть», затем «Записать» (F6) в COM1 (") +
            QString::fromStdString(simulator.Link()) +
            QStringLiteral(
                ").\nКонтроллер подтвердил запись, но при проверке вернул "
                "другие значения. Прочитайте его снова: если различие остаётся, контроллер не "
                "сохраняет то, что подтверждает (защита от записи, неисправная память), и его "
                "нужно проверить.")});
    EXPECT_TRUE(Ui().acIcWrite->isEnabled());
}

// The comparison reads without touching the view or the controller and lists the differences
// in the user's terms.
TEST_F(ControllerCommandsTest, CompareListsAChangedThresholdAndChangesNothing) {
    Simulator simulator;
    ReadFrom(simulator);
    QList<QStringList> shown;
    // Replaces the dialog with a recorder. The first compare runs right after the read and must
    // report an empty list; the second runs after 33 is typed into row 1.
    Window->ShowComparison = [&](QWidget*, const QStringList& differences,
                                 ui::TComparedWith subject) {
        EXPECT_EQ(subject, ui::TComparedWith::View);
        shown.append(differences);
    };
    Press(Ui().acIcCompare);
    ASSERT_TRUE(WaitForCommand());
    ASSERT_NE(TypeInto(1, ui::TankTableModel::ColHmin, QStringLiteral("33")), nullptr);
    // Snapshot taken after typing, so the final check proves that compare wrote nothing to the
    // controller.
    const std::map<int, uint16_t> held = simulator.State();
    Press(Ui().acIcCompare);
    ASSERT_TRUE(WaitForCommand());
    EXPECT_TRUE(Failures.Texts.isEmpty()) << Failures.Texts.join('\n').toStdString();
    EXPECT_EQ(shown,
              (QList<QStringList>{
                  {}, {QStringLiteral("Резервуар 2, Hmin: ожидалось 33, в контроллере 20")}}));
    // The typed value stays in the view; comparing must not reload it from the controller.
    EXPECT_EQ(Row(1).hmin, 33);
    EXPECT_TRUE(Window->isWindowModified()) << "the edit is still the user's to save or write";
    EXPECT_EQ(simulator.State(), held);
    EXPECT_TRUE(Ui().lblLastResult->text().contains(QStringLiteral("Отличается")));
}

TEST_F(ControllerCommandsTest, ReadFromASilentControllerEmptiesTheViewAndShowsTheTimeout) {
    Simulator silent({"--fault", "silent"});
    MapComOne(silent.Link());
    // A sample configuration is shown first, so the test can see that a failed read clears it
    // rather than leaving it in place.
    Show(Sample());
    Press(Ui().acIcRead);
    ASSERT_TRUE(WaitForCommand());
    EXPECT_EQ(Failures.Texts, QStringList{QStringLiteral("Таймаут.")});
    EXPECT_EQ(View().Tanks()->rowCount(), 0);
    EXPECT_TRUE(View().Script()->toPlainText().isEmpty());
    // With no rows left there is nothing to write, so Write is disabled; Read and loading from a
    // file remain available.
    EXPECT_FALSE(Ui().acIcWrite->isEnabled());
    EXPECT_TRUE(Ui().acIcRead->isEnabled());
    EXPECT_TRUE(Ui().acLoadFromFile->isEnabled());
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

TEST_F(ControllerCommandsTest, ShowsWhyThePortDoesNotOpenAndGoesOn) {
    // COM1 is mapped to a file in the test directory, so opening the port fails.
    MapComOne(Dir.File("unplugged"));
    Press(Ui().acIcRead);
    ASSERT_TRUE(WaitForCommand());
    ASSERT_EQ(Failures.Texts.size(), 1);
    // Only the prefix is checked: the rest is the system's text for the open error.
    EXPECT_TRUE(Failures.Texts[0].startsWith(QStringLiteral("COM1: ")))
        << Failures.Texts[0].toStdString();
    EXPECT_TRUE(Ui().acIcRead->isEnabled());
    EXPECT_FALSE(Ui().acIcWrite->isEnabled());
}

// A machine with a USB adapter that another program holds, on which the technician is neither
// the adapter's owner nor in its group, which may read and write it.
TEST_F(ControllerCommandsTest, EachPortErrorKeepsItsMessageAndSaysWhatToDo) {
    // The tree provides the device entries and the process list that the advice reads. The adapter
    // has vendor FTDI, and a process named picocom with pid 4242 holds /dev/ttyUSB0 open.
    FixtureTree tree;
    tree.UsbTty("ttyUSB0", "1-1", {{"idVendor", "0403"}, {"manufacturer", "FTDI"}});
    tree.Process(4242, "picocom", {"/dev/ttyUSB0"});
    ::chmod(tree.Under("/dev/ttyUSB0").c_str(), 0660);
    struct stat device {};
    ::stat(tree.Under("/dev/ttyUSB0").c_str(), &device);
    Window->AdviceHost.Root = tree.Path();
    // A user id different from the owner's, with no groups, makes the permission advice apply.
    Window->AdviceHost.User = device.st_uid + 1000;
    Window->AdviceHost.Groups = {};
    // Fixed names keep the advice text predictable whatever the real host's users and groups are.
    Window->AdviceHost.GroupName = [](gid_t) { return std::string("uucp"); };
    Window->AdviceHost.UserName = [](uid_t) { return std::string("ivan"); };
    MapComOne("/dev/ttyUSB0");

    struct Case {
        int error;
        QString text;
        QString advice;
    };
    const QString device0 = QStringLiteral("COM1 — это /dev/ttyUSB0\n");
    const Case cases[] = {
        {EACCES, QStringLiteral("COM1: Permission denied."),
         device0 + QStringLiteral("Устройство /dev/ttyUSB0 открыто для группы uucp, а пользователь "
                                  "ivan в неё не входит. Добавьте его в группу командой:\n"
                                  "sudo usermod -aG uucp ivan\n"
                                  "затем выйдите из системы и войдите снова.")},
        {ENOENT, QStringLiteral("COM1: No such file or directory."),
         device0 + QStringLiteral("Последовательные порты этого компьютера:\n"
                                  "  COM1, COM33: /dev/ttyUSB0 (FTDI)")},
        {EBUSY, QStringLiteral("COM1: Device or resource busy."),
         device0 + QStringLiteral("Устройство /dev/ttyUSB0 держит открытым: picocom (pid 4242). "
                                  "Закройте эту программу.")},
    };
    // Each case makes opening fail with one errno and expects its own message and advice. The seam
    // is scoped to the loop body, so it is removed before the next case installs its own.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        FailingOpen refusing(c.error);
        const ScopedSerialDevice seam(refusing);
        // Failures collects across presses, so it is cleared before each case to check that case
        // alone.
        Failures.Texts.clear();
        Failures.Advice.clear();
        Press(Ui().acIcRead);
        ASSERT_TRUE(WaitForCommand());
        EXPECT_EQ(Failures.Texts, QStringList{c.text});
        EXPECT_EQ(Failures.Advice, QStringList{c.advice})
            << Failures.Advice.join("|").toStdString();
    }
}

// An adapter pulled under a read and an adapter that only hears itself: the box says what to do.
TEST_F(ControllerCommandsTest, ALostAdapterAndAnEchoAloneSayWhatToDo) {
    // Each case gives simulator faults and a phrase that the single advice entry must contain.
    const std::pair<std::vector<std::string>, QString> cases[] = {
        {{"--fault", "hangup=1"}, QStringLiteral("Связь пропала во время обмена")},
        {{"--fault", "echo", "--fault", "silent"},
         QStringLiteral("Адаптер возвращает то, что отправляет, но контроллер не отвечает")},
    };
    for (const auto& [faults, advice] : cases) {
        SCOPED_TRACE(advice.toStdString());
        // A new simulator per case, with COM1 remapped to its link, keeps one case's faults out of
        // the next.
        Simulator simulator(faults);
        MapComOne(simulator.Link());
        Failures.Advice.clear();
        Press(Ui().acIcRead);
        ASSERT_TRUE(WaitForCommand());
        ASSERT_EQ(Failures.Advice.size(), 1);
        EXPECT_TRUE(Failures.Advice[0].contains(advice)) << Failures.Advice[0].toStdString();
    }
}

// A refusal keeps its message and is named under it as the traffic view names it, with what to
// do.
TEST_F(ControllerCommandsTest, ARefusalIsNamedUnderItsMessageWithWhatToDo) {
    // The simulator answers with exception code 2, which is expected back as the message «Неверный
    // адрес.» with advice naming the refusal.
    Simulator refusing({"--fault", "exception=2"});
    MapComOne(refusing.Link());
    Press(Ui().acIcRead);
    ASSERT_TRUE(WaitForCommand());
    EXPECT_EQ(Failures.Texts, QStringList{QStringLiteral("Неверный адрес.")});
    EXPECT_EQ(Failures.Advice,
              QStringList{QStringLiteral(
                  "Ответ: исключение 2 — недопустимый адрес данных.\nУстройство по адресу 32 не "
                  "знает регистров контроллера: вероятно, это другой прибор или прошивка другой "
                  "версии. Проверьте, что выбран порт контроллера.")});
}

// The way back is offered after a write that may have left the controller part way, not after a
// whole write whose read-back failed: that one is checked later, not undone.
TEST(CommandAdvice, AnUnprovenWholeWriteOffersNoWayBack) {
    // Builds a partial write whose only difference between calls is how far the write got, so the
    // reach alone decides whether advice is offered.
    const auto advice = [](TWriteReach reach) {
        const TPartialWrite partial(std::make_exception_ptr(Exception("cause")), "cause", false,
                                    TWriteParts{{"parts"}, {}, {}}, "/copies/COM1.cfg", reach);
        return ui::CommandAdvice(partial, 1, {}, ThisHost());
    };
    // PartWay yields one entry, the way back; Acknowledged yields none.
    EXPECT_EQ(advice(TWriteReach::PartWay).size(), 1u);
    EXPECT_TRUE(advice(TWriteReach::Acknowledged).empty());
}

TEST_F(ControllerCommandsTest, ATimeoutSaysWhichDeviceAndWhatTheLineShouldBe) {
    Simulator silent({"--fault", "silent"});
    MapComOne(silent.Link());
    Press(Ui().acIcRead);
    ASSERT_TRUE(WaitForCommand());
    EXPECT_EQ(Failures.Texts, QStringList{QStringLiteral("Таймаут.")});
    ASSERT_EQ(Failures.Advice.size(), 1);
    // Timeout advice has four lines: the device behind COM1, the expected line settings, wiring,
    // and searching for the controller.
    const QStringList advice = Failures.Advice[0].split('\n');
    ASSERT_EQ(advice.size(), 4) << Failures.Advice[0].toStdString();
    EXPECT_TRUE(
        advice[0].startsWith(QStringLiteral("COM1 — это ") + QString::fromStdString(silent.Link())))
        << advice[0].toStdString();
    EXPECT_EQ(advice[1],
              QStringLiteral("Контроллер не ответил. Ожидаются: адрес 32, 19200 бод, 8N1 "
                             "(8 бит данных, без чётности, 1 стоповый бит)."));
    EXPECT_TRUE(advice[2].contains(QStringLiteral("провода A и B")));
    EXPECT_TRUE(advice[3].contains(QStringLiteral("«Найти контроллер»"))) << "maybe the wrong port";
}

TEST_F(ControllerCommandsTest,
       RunWithTheBusyCursorTheViewClosedAndOnlyTheConnectionCommandEnabled) {
    // A silent controller keeps the command running until its timeout, which leaves time to
    // inspect the window while it runs.
    Simulator silent({"--fault", "silent"});
    MapComOne(silent.Link());
    Show(Sample());
    // Press returns while the command is still running, so the following checks see the window
    // mid-command.
    Press(Ui().acIcWrite);
    // The command runs on while the window handles its events.
    ASSERT_TRUE(Window->IsCommandRunning());
    ASSERT_NE(QApplication::overrideCursor(), nullptr);
    EXPECT_EQ(QApplication::overrideCursor()->shape(), Qt::WaitCursor);
    QList<bool> enabled;
    for (QAction* command :
         {Ui().acIcRead, Ui().acIcWrite, Ui().acWriteToFile, Ui().acLoadFromFile, Ui().acConfig}) {
        enabled.append(command->isEnabled());
    }
    // Read, Write, save-to-file and load-from-file are disabled while the command runs; only the
    // connection settings stay enabled.
    EXPECT_EQ(enabled, (QList<bool>{false, false, false, false, true}));
    EXPECT_FALSE(Ui().View->isEnabled());
    ASSERT_TRUE(WaitForCommand());
    EXPECT_EQ(Failures.Texts, QStringList{QStringLiteral("Таймаут.")});
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    EXPECT_TRUE(Ui().View->isEnabled());
    // After the timeout, the sample's sixteen rows are still in the view, so Write is enabled
    // again.
    EXPECT_TRUE(Ui().acIcWrite->isEnabled()); // the rows are still there
    EXPECT_EQ(View().Tanks()->rowCount(), 16);
}

} // namespace
} // namespace dravik::test
