// The look before a write, the copies kept in the history and the way back through «История»,
// against the real simulator.
#include "WindowFixture.h"
#include "base/Clock.h"
#include "config/ConfigFile.h"
#include "config/ConfigHistory.h"
#include "protocol/ConfigTransfer.h"
#include "support/Simulator.h"
#include "ui/TankTableModel.h"
#include "ui/UfmHistory.h"

#include <algorithm>
#include <fstream>
#include <map>
#include <vector>

#include <QAction>
#include <QFileInfo>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTreeWidget>

namespace dravik::test {
namespace {

// The notice expected when a write finds the controller already holding the view's content.
const QString AlreadyHeld = QStringLiteral("Контроллер уже хранит эту конфигурацию.");

// The system's ticks and sleep, and a wall-clock time the test sets: copies kept one after
// another get the times the test gives them.
class TSetClock : public Clock {
public:
    // Ticks and Sleep go to the system clock so that timeouts and waits behave as usual; only Now
    // is fixed by the test.
    uint32_t TickCount() override { return SystemClock().TickCount(); }
    LocalTime Now() override { return Time; }
    void Sleep(uint32_t milliseconds) override { SystemClock().Sleep(milliseconds); }

    // Each copy kept while this clock is installed takes whatever this field holds at that moment.
    LocalTime Time;
};

// Adds helpers that map com1, read and write through the window, and inspect the history folder
// and the simulator directly.
class WriteHistoryTest : public WindowTest {
protected:
    void MapComOne(const std::string& device) {
        // Overwrites the settings file, replacing any earlier mapping.
        std::ofstream(Settings) << "[ports]\r\ncom1=" << device << "\r\n";
    }

    TTerminalConfig HeldBy(const Simulator& simulator) {
        // Reads through a separate terminal opened straight on the simulator's link, bypassing the
        // window, so the test sees what the controller holds whatever the view shows.
        TTerminal terminal({.Resolver = FixedDevice(simulator.Link())});
        TTerminalConfig config;
        ReadConfig(terminal, config);
        return config;
    }

    void ReadFrom(const Simulator& simulator) {
        MapComOne(simulator.Link());
        Press(Ui().acIcRead);
        ASSERT_TRUE(WaitForCommand());
        ASSERT_TRUE(Failures.Texts.isEmpty()) << Failures.Texts.join('\n').toStdString();
    }

    void EditTankTwo() {
        // Row 1 is tank 2, whose Hmin becomes 33 while the controller holds 20, as the expected
        // difference line shows.
        View().Tanks()->setData(View().Tanks()->index(1, ui::TankTableModel::ColHmin), 33);
    }

    void Write() {
        Press(Ui().acIcWrite);
        ASSERT_TRUE(WaitForCommand());
    }

    std::vector<THistoryReason> KeptReasons() const {
        std::vector<THistoryReason> reasons;
        for (const THistoryEntry& entry : ListHistory(History)) {
            reasons.push_back(entry.Reason);
        }
        std::sort(reasons.begin(), reasons.end()); // copies of one second have no order
        return reasons;
    }

    static TTerminalConfig FromFile(const std::string& path) {
        TTerminalConfig config;
        config = ReadConfigFile(path);
        return config;
    }
};

TEST_F(WriteHistoryTest, ThePreviewListsTheDifferencesAndCancelSendsNothing) {
    Simulator simulator;
    ReadFrom(simulator);
    EditTankTwo();
    const std::map<int, uint16_t> held = simulator.State();
    // Answers the preview with no, so the write must stop after showing the differences.
    Window->WriteQuestion = [this](QWidget*, const QStringList& differences) {
        WriteQuestions.append(differences);
        return false;
    };
    Write();
    EXPECT_TRUE(Failures.Texts.isEmpty()) << Failures.Texts.join('\n').toStdString();
    // Exactly one difference: tank 2's Hmin, 33 in the view against 20 in the controller.
    EXPECT_EQ(
        WriteQuestions,
        QList<QStringList>{{QStringLiteral("Резервуар 2, Hmin: ожидалось 33, в контроллере 20")}});
    // The register map is unchanged, so nothing was sent.
    EXPECT_EQ(simulator.State(), held);
    // The only copy is the one kept by the read.
    EXPECT_EQ(KeptReasons(), std::vector{THistoryReason::Read}); // no copy: no write
    // Cancelling the preview leaves the edit pending and the write still available.
    EXPECT_TRUE(Window->isWindowModified());
    EXPECT_TRUE(Ui().acIcWrite->isEnabled());
}

TEST_F(WriteHistoryTest, WriteKeepsWhatTheControllerHeldBeforeItWrites) {
    Simulator simulator;
    ReadFrom(simulator);
    // Snapshot taken before the edit; every copy kept later must equal it.
    const TTerminalConfig old = HeldBy(simulator);
    EditTankTwo();
    Write();
    EXPECT_TRUE(Failures.Texts.isEmpty()) << Failures.Texts.join('\n').toStdString();
    EXPECT_EQ(WriteQuestions.size(), 1);
    EXPECT_EQ(HeldBy(simulator).Tanks[1].hmin, 33);
    // Two copies, the read's and the one kept just before the write, and both hold the old
    // content.
    EXPECT_EQ(KeptReasons(), (std::vector{THistoryReason::Read, THistoryReason::BeforeWrite}));
    for (const THistoryEntry& entry : ListHistory(History)) {
        EXPECT_EQ(FromFile(entry.Path), old) << entry.Path;
        EXPECT_EQ(entry.Port, 1);
        EXPECT_EQ(entry.Device, simulator.Link());
    }
    EXPECT_TRUE(Ui().lblLastResult->text().contains(QStringLiteral("Записано и проверено")));
    EXPECT_FALSE(Window->isWindowModified());
}

TEST_F(WriteHistoryTest, NothingDiffersNothingIsWrittenOrKept) {
    Simulator simulator;
    ReadFrom(simulator);
    const std::map<int, uint16_t> held = simulator.State();
    Write();
    EXPECT_TRUE(Failures.Texts.isEmpty()) << Failures.Texts.join('\n').toStdString();
    EXPECT_TRUE(WriteQuestions.isEmpty());
    // With nothing to change there is no preview, only the notice, and no copy is kept.
    EXPECT_EQ(Notices, QStringList{AlreadyHeld});
    EXPECT_EQ(simulator.State(), held);
    EXPECT_EQ(KeptReasons(), std::vector{THistoryReason::Read});
}

// The history's folder cannot be made under a file: no copy can be kept.
TEST_F(WriteHistoryTest, ACopyThatCannotBeKeptIsSaidAndAWriteAsksToGoOnWithoutIt) {
    Simulator simulator;
    ReadFrom(simulator);
    // The settings path names a file, so a folder beneath it cannot be created.
    Window->HistoryPath = Settings + "/history";
    // The read itself still succeeds, but the copy it cannot keep is reported as exactly one
    // failure.
    Press(Ui().acIcRead);
    ASSERT_TRUE(WaitForCommand());
    ASSERT_EQ(Failures.Texts.size(), 1);
    EXPECT_TRUE(Failures.Texts[0].startsWith(QStringLiteral("Копия конфигурации не сохранена: ")))
        << Failures.Texts[0].toStdString();
    EXPECT_EQ(View().Tanks()->rowCount(), 16) << "the read stands";

    // The first pass refuses to go on without a copy, so the controller stays unchanged; the
    // second accepts, so the write goes through.
    for (const bool withoutCopy : {false, true}) {
        SCOPED_TRACE(withoutCopy);
        const std::map<int, uint16_t> held = simulator.State();
        NoCopyQuestions.clear();
        Window->NoCopyQuestion = [&](QWidget*, const QString& why) {
            NoCopyQuestions.append(why);
            return withoutCopy;
        };
        EditTankTwo();
        Write();
        ASSERT_EQ(NoCopyQuestions.size(), 1);
        EXPECT_TRUE(
            NoCopyQuestions[0].startsWith(QStringLiteral("Копия конфигурации не сохранена")))
            << NoCopyQuestions[0].toStdString();
        // The controller changes only when the user agreed to write without a copy.
        EXPECT_EQ(simulator.State() != held, withoutCopy);
    }
    // After both passes the controller holds the edit from the pass that went on.
    EXPECT_EQ(HeldBy(simulator).Tanks[1].hmin, 33);
}

TEST_F(WriteHistoryTest, TheHistoryListsTheCopiesNewestFirstAndOpensOne) {
    TSetClock clock;
    // The set clock stays installed while setClock lives, that is, for the rest of this test.
    const ScopedClock setClock(clock);
    TTerminalConfig older = Sample();
    older.Tanks[0].hmin = 11;
    // The two copies are one second apart, so their order in the listing is certain.
    clock.Time = {2026, 3, 4, 10, 0, 1, 0};
    KeepInHistory(History, older, 1, "/dev/ttyS0", THistoryReason::Read);
    clock.Time = {2026, 3, 4, 10, 0, 2, 0};
    KeepInHistory(History, Sample(), 3, "/dev/ttyUSB0", THistoryReason::BeforeWrite);
    // With the newest copy listed first, index 1 is the older copy, the one the dialog stub will
    // open.
    const std::string chosen = ListHistory(History)[1].Path;

    QList<QStringList> rows;
    // Stands in for the history dialog: it builds the real dialog, records every row's column
    // texts, selects the second row, presses Open and returns the dialog's choice.
    Window->ShowHistory = [&](QWidget* owner, const std::string& folder) {
        ui::TfmHistory dialog(owner, folder);
        for (int row = 0; row < dialog.lvHistory->topLevelItemCount(); ++row) {
            QStringList texts;
            for (int column = 0; column < ui::TfmHistory::ColumnCount; ++column) {
                texts.append(dialog.lvHistory->topLevelItem(row)->text(column));
            }
            rows.append(texts);
        }
        dialog.lvHistory->setCurrentItem(dialog.lvHistory->topLevelItem(1));
        QTest::mouseClick(dialog.btnOpen, Qt::LeftButton);
        return dialog.Choice();
    };
    Show(TTerminalConfig{});
    View().Script()->appendPlainText(QStringLiteral(" 00")); // an edit: the question comes first
    Press(Ui().acHistory);
    EXPECT_TRUE(Failures.Texts.isEmpty()) << Failures.Texts.join('\n').toStdString();
    EXPECT_EQ(rows,
              (QList<QStringList>{{"2026-03-04 10:00:02", "COM3", "/dev/ttyUSB0", "перед записью"},
                                  {"2026-03-04 10:00:01", "COM1", "/dev/ttyS0", "чтение"}}));
    // One question, because the view was edited before History was opened.
    EXPECT_EQ(Questions, 1);
    const TTerminalConfig committed = View().CommitEdit();
    // The view now holds the older copy, and the caption shows no marker.
    EXPECT_EQ(committed, older);
    EXPECT_FALSE(Window->isWindowModified());
    EXPECT_TRUE(Ui().lblLastResult->text().contains(
        QStringLiteral("Загружено: ") + QFileInfo(QString::fromStdString(chosen)).fileName()))
        << Ui().lblLastResult->text().toStdString();
}

// A copy opened from the history goes back to its own port without a word; written to another
// port, where another controller may be, it waits for the user's yes, and «Отмена» sends nothing.
TEST_F(WriteHistoryTest, ACopyFromAnotherPortIsWrittenThereOnlyWhenTheUserSaysSo) {
    Simulator simulator;
    MapComOne(simulator.Link());
    TTerminalConfig copy = HeldBy(simulator);
    copy.Tanks[1].hmin = 33;
    // The copy is filed under port 5 on another device, though its content is the simulator's with
    // one change.
    std::string path = KeepInHistory(History, copy, 5, "/dev/ttyUSB4", THistoryReason::BeforeWrite);
    Window->ShowHistory = [&](QWidget*, const std::string&) {
        return ui::THistoryChoice{ui::THistoryChoice::Open, path};
    };
    // The stub opens this copy at once, without a dialog.
    Press(Ui().acHistory);
    const std::map<int, uint16_t> held = simulator.State();
    Write();
    EXPECT_TRUE(Failures.Texts.isEmpty()) << Failures.Texts.join('\n').toStdString();
    EXPECT_EQ(OtherPortQuestions,
              QStringList{QStringLiteral("В окне — копия конфигурации COM5 (/dev/ttyUSB4), а "
                                         "запись пойдёт в COM1 (") +
                          QString::fromStdString(simulator.Link()) +
                          QStringLiteral("): там может быть другой контроллер. Чтобы вернуть "
                                         "копию на место, выберите COM5 в «Связь» (Ctrl+P).")})
        << OtherPortQuestions.join('\n').toStdString();
    EXPECT_TRUE(WriteQuestions.isEmpty()) << "nothing is read or sent before the answer";
    EXPECT_EQ(simulator.State(), held);

    // From here on the user answers yes to the port question.
    Window->OtherPortQuestion = [this](QWidget*, const QString& text) {
        OtherPortQuestions.append(text);
        return true;
    };
    Write();
    // The question is asked again, and this time the write reaches the controller.
    EXPECT_EQ(OtherPortQuestions.size(), 2);
    EXPECT_EQ(HeldBy(simulator).Tanks[1].hmin, 33);

    copy.Tanks[1].hmin = 44; // a copy of the chosen port itself
    // This copy carries com1's own port number and device, so writing it asks nothing.
    path = KeepInHistory(History, copy, 1, simulator.Link(), THistoryReason::Read);
    Press(Ui().acHistory);
    Write();
    // The count stays at two because no question was asked for a copy of the chosen port.
    EXPECT_EQ(OtherPortQuestions.size(), 2);
    EXPECT_EQ(HeldBy(simulator).Tanks[1].hmin, 44);
}

TEST_F(WriteHistoryTest, AnEmptyHistorySaysSoAndOffersNothingToOpen) {
    // Nothing has been kept in the fixture's history folder, so the dialog opens on an empty
    // history.
    const ui::TfmHistory dialog(Window.get(), History);
    EXPECT_TRUE(dialog.lblEmpty->isVisibleTo(&dialog));
    EXPECT_FALSE(dialog.lvHistory->isVisibleTo(&dialog));
    EXPECT_FALSE(dialog.btnOpen->isEnabled());
    EXPECT_FALSE(dialog.btnCompare->isEnabled());
}

// The copy against the controller, as F7 compares the view; the view stays as it was.
TEST_F(WriteHistoryTest, ACopyIsComparedWithTheControllerWithoutTouchingTheView) {
    Simulator simulator;
    MapComOne(simulator.Link());
    TTerminalConfig copy = HeldBy(simulator);
    copy.Tanks[1].hmin = 33;
    // The copy is kept with an empty device name; Compare must leave the view untouched.
    const std::string path = KeepInHistory(History, copy, 1, "", THistoryReason::Read);
    Window->ShowHistory = [&](QWidget*, const std::string&) {
        return ui::THistoryChoice{ui::THistoryChoice::Compare, path};
    };
    QList<QStringList> shown;
    Window->ShowComparison = [&](QWidget*, const QStringList& differences,
                                 ui::TComparedWith subject) {
        EXPECT_EQ(subject, ui::TComparedWith::Copy) << "the box names the copy, not the window";
        shown.append(differences);
    };
    Show(Sample());
    Press(Ui().acHistory);
    ASSERT_TRUE(WaitForCommand());
    EXPECT_TRUE(Failures.Texts.isEmpty()) << Failures.Texts.join('\n').toStdString();
    EXPECT_EQ(shown, QList<QStringList>{
                         {QStringLiteral("Резервуар 2, Hmin: ожидалось 33, в контроллере 20")}});
    const TTerminalConfig committed = View().CommitEdit();
    // The view still holds Sample after the comparison.
    EXPECT_EQ(committed, Sample());
}

// A script area that was erased cannot be decoded, but the tanks before it are the controller's.
TEST_F(WriteHistoryTest, AReadOfAnErasedScriptStillShowsTheTanksAndKeepsThem) {
    const std::string state = Dir.File("erased.txt");
    {
        // This simulator only supplies a fresh register map and is discarded at the end of the
        // block.
        Simulator fresh;
        std::ofstream out(state);
        for (auto [address, value] : fresh.State()) {
            // Addresses 256 to 355 inclusive get 0xFFFF, while all others keep the fresh values.
            if (address >= 256 && address <= 355) {
                value = 0xFFFF;
            }
            // Each line holds the decimal address and then the value in hex with 0x, and std::dec
            // switches back so the next address is written in decimal.
            out << address << " 0x" << std::hex << value << std::dec << "\n";
        }
    }
    // Started from the prepared file instead of fresh state.
    Simulator erased({"--state", state});
    MapComOne(erased.Link());
    Press(Ui().acIcRead);
    ASSERT_TRUE(WaitForCommand());
    // Exactly one failure, from the script part of the read.
    ASSERT_EQ(Failures.Texts.size(), 1);
    EXPECT_TRUE(Failures.Texts[0].startsWith(QStringLiteral("Ошибка чтения скрипта: ")))
        << Failures.Texts[0].toStdString();
    ASSERT_EQ(View().Tanks()->rowCount(), 16);
    // Tank 2's row shows the values read from the controller, so the tanks survive the script
    // failure.
    EXPECT_EQ(Row(1), (ui::TTankRow{1, true, 20, 60, 85}));
    EXPECT_TRUE(View().Script()->toPlainText().isEmpty());
    EXPECT_TRUE(Ui().acIcWrite->isEnabled());
    // The read is still kept in the history despite the script failure.
    EXPECT_EQ(KeptReasons(), std::vector{THistoryReason::Read});
}

} // namespace
} // namespace dravik::test
