/*
 * Drives the connection dialog as a person would, through the main window's connection action.
 * RunDialog queues a zero-delay timer before pressing the action, so the user callback runs inside
 * the dialog's modal loop; the callback must close the dialog before Press returns. The tests
 * check what «OK», «Отмена», Enter, Esc and the arrow keys leave in the window's port choice and
 * in the settings file. They also cover the device list, the controller search and the address
 * check, each of which runs off the dialog's thread. Simulators, pseudo-terminals, a process
 * holding a line and a TCP peer give the list, search and check real lines to probe, and the tests
 * wait on IsListing, IsSearching and IsChecking for at most SearchDeadlineMs.
 */
#include "WindowFixture.h"
#include "protocol/Terminal.h"
#include "support/Files.h"
#include "support/HoldingProcess.h"
#include "support/PseudoTerminal.h"
#include "support/Simulator.h"
#include "support/TcpPeer.h"
#include "ui/NumberEdit.h"
#include "ui/SerialDevices.h"
#include "ui/UfmConn.h"

#include <atomic>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <sys/stat.h>
#include <vector>

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QScopeGuard>
#include <QTableWidget>
#include <QThread>
#include <QTimer>

namespace dravik::test {
namespace {

using ui::TfmConn;

// Fixture for the dialog tests: helpers type, click and answer message boxes the way a person
// would, and wait for the dialog's background work to end.
class ConnDialogTest : public WindowTest {
protected:
    // Runs the connection command while user acts on its dialog as a person would.
    void RunDialog(const std::function<void(TfmConn&)>& user) {
        bool seen = false;
        // Press does not return until the dialog closes, so this timer fires inside the dialog's
        // modal loop.
        QTimer::singleShot(0, [&] {
            // The active modal widget may be something else or nothing; then the callback is
            // skipped and seen stays false.
            auto* dialog = qobject_cast<TfmConn*>(QApplication::activeModalWidget());
            if (dialog != nullptr) {
                seen = true;
                user(*dialog);
            }
        });
        Press(Ui().acConfig);
        EXPECT_TRUE(seen);
        // A callback that leaves the dialog open fails here.
        EXPECT_EQ(QApplication::activeModalWidget(), nullptr) << "the dialog is still open";
    }

    static void Type(TfmConn& dialog, const QString& text) { TypeInto(dialog.eComPort, text); }

    static void TypeAddress(TfmConn& dialog, const std::string& text) {
        TypeInto(dialog.eAddress, QString::fromStdString(text));
    }

    // Selecting all and pressing Delete empties the field first, and the text is typed key by key
    // so the field's validation sees each keystroke.
    static void TypeInto(QLineEdit* field, const QString& text) {
        field->selectAll();
        QTest::keyClick(field, Qt::Key_Delete);
        QTest::keyClicks(field, text);
    }

    // Checks the line shown and waits for the answer.
    static QString CheckLine(TfmConn& dialog) {
        // While the check runs, the button reads «Остановить» and the progress bar shows; both are
        // restored once the answer arrives.
        QTest::mouseClick(dialog.btnCheck, Qt::LeftButton);
        EXPECT_TRUE(dialog.IsChecking());
        EXPECT_TRUE(dialog.pbCheck->isVisible());
        EXPECT_EQ(dialog.btnCheck->text(), QStringLiteral("Остановить"));
        EXPECT_TRUE(QTest::qWaitFor([&] { return !dialog.IsChecking(); }, SearchDeadlineMs));
        EXPECT_FALSE(dialog.pbCheck->isVisible());
        EXPECT_EQ(dialog.btnCheck->text(), QStringLiteral("Проверить"));
        return dialog.lblCheck->text();
    }

    bool SettingsWritten() const { return std::filesystem::exists(Settings); }

    // The list's row of the device, or -1.
    static int RowOf(const TfmConn& dialog, const std::string& device) {
        // Column 1 of the list shows resolved device paths, so the device is resolved the same way
        // before comparing; rows not found give -1.
        const std::string final = std::filesystem::weakly_canonical(device).string();
        for (int row = 0; row < dialog.dsPorts->rowCount(); ++row) {
            if (dialog.dsPorts->item(row, 1)->text().toStdString() == final) {
                return row;
            }
        }
        return -1;
    }

    static void ClickRow(TfmConn& dialog, int row) {
        QTableWidget* list = dialog.dsPorts;
        // Clicks the centre of the row's device cell in the viewport, as a mouse would.
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                          list->visualItemRect(list->item(row, 1)).center());
    }

    // Answers the message box that the next step opens.
    static void AnswerNextQuestion(QMessageBox::StandardButton answer) {
        // The box opened by the next step blocks in its own modal loop; this zero-delay timer
        // fires inside that loop. If no message box is modal by then, nothing is clicked.
        QTimer::singleShot(0, [answer] {
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                box->button(answer)->click();
            }
        });
    }

    // The list is made on a thread of its own after the dialog opens.
    static bool AwaitList(const TfmConn& dialog) {
        // The list is filled off the dialog's thread, so the test waits for IsListing to end while
        // events keep flowing.
        return QTest::qWaitFor([&] { return !dialog.IsListing(); }, SearchDeadlineMs);
    }

    static bool AwaitSearchEnd(const TfmConn& dialog) {
        return QTest::qWaitFor([&] { return !dialog.IsSearching(); }, SearchDeadlineMs);
    }

    // Bound on every wait for a list, a search or a check: 60 s.
    static constexpr int SearchDeadlineMs = 60000;
};

TEST_F(ConnDialogTest, OpensWithTheCurrentPortAtItsDrawnWidth) {
    RunDialog([this](TfmConn& dialog) {
        EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Настройки подключения"));
        // Drawn 520 wide, and as large as its font needs.
        EXPECT_GE(dialog.width(), 520);
        EXPECT_GE(dialog.width(), dialog.minimumSizeHint().width());
        EXPECT_GE(dialog.height(), dialog.minimumSizeHint().height());
        // The file that holds the port, whole in the tooltip, its name in sight on the label.
        EXPECT_EQ(dialog.lblSettings->toolTip(),
                  QStringLiteral("Хранится в ") + QString::fromStdString(Settings));
        EXPECT_TRUE(dialog.lblSettings->text().endsWith(QStringLiteral("dravik_conf.ini")))
            << dialog.lblSettings->text().toStdString();
        EXPECT_EQ(dialog.Label4->text(), QStringLiteral("COM порт:"));
        // With no settings file the window's port choice is 1.
        EXPECT_EQ(dialog.eComPort->text(), QStringLiteral("1"));
        EXPECT_TRUE(dialog.btnOk->isEnabled());
        EXPECT_TRUE(dialog.btnOk->isDefault());
        EXPECT_EQ(dialog.Button2->text(), QStringLiteral("Отмена"));
        QTest::mouseClick(dialog.Button2, Qt::LeftButton);
    });
}

// The number is selected as the dialog opens: typing replaces it rather than adding to it.
TEST_F(ConnDialogTest, TypingOverTheNumberShownReplacesIt) {
    RunDialog([](TfmConn& dialog) {
        // Focus arrives after the dialog is shown, so the test waits for it.
        EXPECT_TRUE(QTest::qWaitFor([&] { return dialog.eComPort->hasFocus(); }));
        EXPECT_EQ(dialog.eComPort->selectedText(), QStringLiteral("1"));
        QTest::keyClicks(dialog.eComPort, QStringLiteral("3"));
        QTest::keyClick(dialog.eComPort, Qt::Key_Return);
    });
    // The selected "1" is replaced, so the choice is 3, not 13.
    EXPECT_EQ(Window->PortChoice.Number, 3);
}

TEST_F(ConnDialogTest, DisablesOkWhileTheEditHoldsNoNumber) {
    RunDialog([](TfmConn& dialog) {
        // An empty field disables «OK» and makes Enter do nothing.
        Type(dialog, QString());
        EXPECT_FALSE(dialog.btnOk->isEnabled());
        QTest::keyClick(dialog.eComPort, Qt::Key_Return); // Enter does nothing now
        EXPECT_TRUE(dialog.isVisible());
        // "-" alone is no number. Of "x.5" only the 5 is taken, giving "-5", which enables «OK».
        QTest::keyClicks(dialog.eComPort, QStringLiteral("-"));
        EXPECT_FALSE(dialog.btnOk->isEnabled());
        QTest::keyClicks(dialog.eComPort, QStringLiteral("x.5"));
        EXPECT_EQ(dialog.eComPort->text(), QStringLiteral("-5"));
        EXPECT_TRUE(dialog.btnOk->isEnabled());
        QTest::keyClick(dialog.eComPort, Qt::Key_Escape);
    });
    // Esc cancels: the choice stays 1 and no settings file is created.
    EXPECT_EQ(Window->PortChoice.Number, 1);
    EXPECT_FALSE(SettingsWritten());
}

TEST_F(ConnDialogTest, CancelAfterAChangeLeavesPortAndSettingsAlone) {
    RunDialog([](TfmConn& dialog) {
        Type(dialog, QStringLiteral("7"));
        QTest::mouseClick(dialog.Button2, Qt::LeftButton);
    });
    EXPECT_EQ(Window->PortChoice.Number, 1);
    EXPECT_FALSE(SettingsWritten());
    EXPECT_TRUE(Failures.Texts.isEmpty());
}

TEST_F(ConnDialogTest, StoresTheLowEightBitsOfTheNumberAndWritesTheSettings) {
    const struct {
        const char* typed;
        uint8_t port;
    } cases[] = {{"3", 3}, {"300", 44}, {"-1", 255}, {"0", 0}, {"256", 0}, {"1", 1}};
    for (const auto& c : cases) {
        RunDialog([&](TfmConn& dialog) {
            Type(dialog, QString::fromLatin1(c.typed));
            QTest::mouseClick(dialog.btnOk, Qt::LeftButton);
        });
        EXPECT_EQ(Window->PortChoice.Number, c.port) << c.typed;
        // The settings file holds the same low byte as the window's choice.
        EXPECT_EQ(LoadPortSetting(Settings), c.port) << c.typed;
    }
    EXPECT_TRUE(Failures.Texts.isEmpty()) << Failures.Texts.join('\n').toStdString();
}

// The window holds a port choice, never a channel: the line is free for a command after it.
TEST_F(ConnDialogTest, ConfirmingLeavesTheLineFree) {
    PseudoTerminal line;
    RunDialog([](TfmConn& dialog) { QTest::keyClick(dialog.eComPort, Qt::Key_Return); });
    // The dialog must hold no channel open, so a separate terminal can connect to the line right
    // after it.
    TTerminal terminal({.Resolver = FixedDevice(line.SlavePath())});
    EXPECT_NO_THROW(terminal.Connect());
    EXPECT_TRUE(terminal.IsConnected());
    EXPECT_EQ(LoadPortSetting(Settings), 1);
}

TEST_F(ConnDialogTest, StepsTheNumberWithTheArrowKeys) {
    RunDialog([](TfmConn& dialog) {
        // Two Ups from 1 give 3; four Downs from 3 give -1, which «OK» stores as 255.
        QTest::keyClick(dialog.eComPort, Qt::Key_Up);
        QTest::keyClick(dialog.eComPort, Qt::Key_Up);
        EXPECT_EQ(dialog.eComPort->text(), QStringLiteral("3"));
        for (int i = 0; i < 4; ++i) {
            QTest::keyClick(dialog.eComPort, Qt::Key_Down);
        }
        EXPECT_EQ(dialog.eComPort->text(), QStringLiteral("-1"));
        QTest::mouseClick(dialog.btnOk, Qt::LeftButton);
    });
    EXPECT_EQ(Window->PortChoice.Number, 255);
}

TEST_F(ConnDialogTest, NamesTheDeviceOfTheNumberAndItsState) {
    // present is an empty regular file; missing is never created.
    const std::string present = Dir.File("adapter");
    const std::string missing = Dir.File("unplugged");
    std::ofstream(present) << "";
    std::ofstream(Settings) << "[ports]\r\ncom5=" << present << "\r\ncom6=" << missing << "\r\n";
    RunDialog([&](TfmConn& dialog) {
        Type(dialog, QStringLiteral("5"));
        EXPECT_EQ(dialog.lblDevice->text(),
                  QString::fromStdString(present) + QStringLiteral(": есть"));
        Type(dialog, QStringLiteral("6"));
        EXPECT_EQ(dialog.lblDevice->text(),
                  QString::fromStdString(missing) + QStringLiteral(": нет такого устройства"));
        // 261 = 256 + 5, so its low byte names COM5's device.
        Type(dialog, QStringLiteral("261")); // the low byte: COM5
        EXPECT_TRUE(dialog.lblDevice->text().startsWith(QString::fromStdString(present)));
        ASSERT_TRUE(AwaitList(dialog));
        const int row = RowOf(dialog, present);
        ASSERT_GE(row, 0) << "the mapped device is listed";
        EXPECT_EQ(dialog.dsPorts->item(row, 0)->text(), QStringLiteral("COM5"));
        // The mapped device that exists is listed as COM5 and marked free.
        EXPECT_EQ(dialog.dsPorts->item(row, 3)->text(), QStringLiteral("свободен"));
        EXPECT_LT(RowOf(dialog, missing), 0) << "a device that is not there is not listed";
        QTest::mouseClick(dialog.Button2, Qt::LeftButton);
    });
}

// The device's own group, and only where joining it would help; the ids are the test's, the
// rights the file's.
TEST(SerialDevices, NamesTheGroupToJoinOnlyWhereThatHelps) {
    const TempDir dir;
    const std::string adapter = dir.File("adapter");
    std::ofstream(adapter) << "";
    // The expected texts name root as owner and group, so the test runs only where the temporary
    // file is root's.
    struct stat file {};
    ASSERT_EQ(::stat(adapter.c_str(), &file), 0);
    if (file.st_uid != 0 || file.st_gid != 0) {
        GTEST_SKIP() << "the expected names are root's";
    }
    const TPortResolver resolver = FixedDevice(adapter);
    // Asking as uid 1000 with the given group list, not as the running user.
    const uid_t stranger = 1000;
    const struct {
        mode_t mode;
        std::vector<gid_t> groups;
        QString state;
    } cases[] = {
        {0660, {}, QStringLiteral("нет доступа: нужна группа root")},
        {0600, {}, QStringLiteral("нет доступа: права 0600, владелец root")},
        {0640, {}, QStringLiteral("нет доступа: права 0640, владелец root")},
        {0660, {0}, QStringLiteral("есть")},
    };
    for (const auto& c : cases) {
        ::chmod(adapter.c_str(), c.mode);
        EXPECT_EQ(ui::DescribePort(5, resolver, stranger, c.groups),
                  QString::fromStdString(adapter) + QStringLiteral(": ") + c.state);
    }
}

TEST_F(ConnDialogTest, ReportsASettingsFileThatCannotBeWrittenAndKeepsTheNewPort) {
    const std::string unwritable = Dir.File("no/such/folder/dravik_conf.ini");
    // The settings path lies in folders that do not exist, so saving it must fail; the window is
    // rebuilt on that path.
    Window = std::make_unique<ui::TfmMain>(unwritable);
    Window->show();
    RunDialog([](TfmConn& dialog) {
        Type(dialog, QStringLiteral("9"));
        QTest::mouseClick(dialog.btnOk, Qt::LeftButton);
    });
    // The new port is kept in the window even though the file could not be written.
    EXPECT_EQ(Window->PortChoice.Number, 9);
    EXPECT_EQ(
        Failures.Texts,
        QStringList{
            QStringLiteral("Unable to write to %1.").arg(QString::fromStdString(unwritable))});
}

TEST_F(ConnDialogTest, ListsTheLinesAndFindsTheControllerInTheBackground) {
    Simulator answering;
    // Four lines: one answers, one stays silent, one is silent and held by another process, and
    // one echoes what it is sent and otherwise stays silent.
    Simulator silent({"--fault", "silent"});
    Simulator busy({"--fault", "silent"});
    Simulator adapter({"--fault", "echo", "--fault", "silent"});
    // The holder keeps the busy line open, and the list names the holder's program and pid.
    const HoldingProcess holder(busy.Link());
    std::ofstream(Settings) << "[ports]\r\ncom5=" << answering.Link()
                            << "\r\ncom6=" << silent.Link() << "\r\ncom8=" << busy.Link()
                            << "\r\ncom9=" << adapter.Link() << "\r\n";
    RunDialog([&](TfmConn& dialog) {
        ASSERT_TRUE(AwaitList(dialog));
        const int found = RowOf(dialog, answering.Link());
        const int quiet = RowOf(dialog, silent.Link());
        const int held = RowOf(dialog, busy.Link());
        const int echoing = RowOf(dialog, adapter.Link());
        ASSERT_GE(found, 0);
        ASSERT_GE(quiet, 0);
        ASSERT_GE(held, 0);
        ASSERT_GE(echoing, 0);
        EXPECT_EQ(dialog.dsPorts->item(quiet, 0)->text(), QStringLiteral("COM6"));
        EXPECT_EQ(dialog.dsPorts->item(held, 3)->text(),
                  QStringLiteral("занят: sleep (pid %1)").arg(holder.Pid()));
        // Clicking a row puts that row's number into the field.
        ClickRow(dialog, quiet);
        EXPECT_EQ(dialog.eComPort->text(), QStringLiteral("6"));

        // The search starts on a click; the same button then reads «Остановить».
        QTest::mouseClick(dialog.btnFind, Qt::LeftButton);
        EXPECT_EQ(dialog.btnFind->text(), QStringLiteral("Остановить"));
        EXPECT_TRUE(dialog.pbFind->isVisible());
        ASSERT_TRUE(AwaitSearchEnd(dialog));
        // Only the answering line is found. Its row is bold, chosen and put in the field; the
        // silent line's tooltip gives the timeout, and the echoing adapter is told apart from a
        // controller.
        EXPECT_EQ(dialog.FoundRows(), std::vector<int>{found});
        EXPECT_TRUE(dialog.dsPorts->item(found, 0)->font().bold());
        EXPECT_EQ(dialog.dsPorts->item(found, 3)->text(), QStringLiteral("найден контроллер"));
        EXPECT_EQ(dialog.dsPorts->item(quiet, 3)->toolTip(), QStringLiteral("Таймаут"));
        EXPECT_EQ(dialog.dsPorts->item(echoing, 3)->text(),
                  QStringLiteral("адаптер отвечает эхом, контроллер не отвечает"));
        EXPECT_EQ(dialog.pbFind->value(), dialog.dsPorts->rowCount()) << "every row counted";
        EXPECT_EQ(dialog.eComPort->text(), QStringLiteral("5")) << "the one found is chosen";
        EXPECT_EQ(dialog.dsPorts->currentRow(), found);
        EXPECT_TRUE(dialog.lblFind->text().startsWith(QStringLiteral("Контроллер найден: COM5")))
            << dialog.lblFind->text().toStdString();
        EXPECT_EQ(dialog.btnFind->text(), QStringLiteral("Найти контроллер"));
        EXPECT_FALSE(dialog.pbFind->isVisible());
        QTest::mouseClick(dialog.btnOk, Qt::LeftButton);
    });
    EXPECT_EQ(Window->PortChoice.Number, 5);
    // A probed line is logged in port<number>.log in the test folder.
    EXPECT_TRUE(std::filesystem::exists(Dir.File("port5.log"))) << "the probe logs its block";
}

TEST_F(ConnDialogTest, StopsTheSearchWhenAsked) {
    Simulator first({"--fault", "silent"});
    Simulator second({"--fault", "silent"});
    std::ofstream(Settings) << "[ports]\r\ncom6=" << first.Link() << "\r\ncom7=" << second.Link()
                            << "\r\n";
    RunDialog([&](TfmConn& dialog) {
        ASSERT_TRUE(AwaitList(dialog));
        // The second click stops the search at once.
        QTest::mouseClick(dialog.btnFind, Qt::LeftButton);
        QTest::mouseClick(dialog.btnFind, Qt::LeftButton);
        ASSERT_TRUE(AwaitSearchEnd(dialog));
        EXPECT_EQ(dialog.lblFind->text(), QStringLiteral("Контроллер не найден (поиск прерван)"));
        EXPECT_TRUE(dialog.btnFind->isEnabled());
        QTest::mouseClick(dialog.Button2, Qt::LeftButton);
    });
    // The lines were probed together, or not at all when the stop came first: a block that was
    // opened is closed.
    for (const char* log : {"port6.log", "port7.log"}) {
        const std::string path = Dir.File(log);
        // A log exists only for a line the search opened, and each such log must record that line
        // being closed.
        if (std::filesystem::exists(path)) {
            std::ifstream in(path, std::ios::binary);
            const std::string text((std::istreambuf_iterator<char>(in)), {});
            EXPECT_NE(text.find(W("закрыт")), std::string::npos) << log;
        }
    }
}

// The list is made off the dialog's thread: the dialog opens, busy, while a slow map holds the
// list back, and fills its list once the list is made.
TEST_F(ConnDialogTest, OpensBeforeItsListIsMadeAndFillsItLater) {
    const std::string device = Dir.File("adapter");
    std::ofstream(device) << "";
    std::atomic<bool> released{false};
    // The resolver blocks only off the main thread until released, so the number shown is still
    // resolved at once. Only number 5 maps to the device.
    const TPortResolver slow = [&](int32_t number) {
        // Only the list's own thread waits: the number shown is looked up on the dialog's.
        while (QThread::currentThread() != qApp->thread() && !released) {
            QThread::msleep(1);
        }
        return number == 5 ? device : std::string();
    };
    {
        TfmConn dialog(Window.get(), slow);
        // Before the dialog goes: a failed assertion must not leave the list's thread waiting.
        const auto release = qScopeGuard([&] { released = true; });
        dialog.show();
        EXPECT_TRUE(dialog.IsListing());
        EXPECT_EQ(dialog.dsPorts->rowCount(), 0);
        EXPECT_FALSE(dialog.btnFind->isEnabled()) << "nothing to search yet";
        EXPECT_EQ(dialog.lblFind->text(), QStringLiteral("Поиск последовательных портов…"));
        // Events are processed while the list is still being made, and the dialog stays busy.
        QTest::qWait(0); // the window's loop runs on while the list waits
        EXPECT_TRUE(dialog.IsListing());

        // Once released, the list fills, «Найти контроллер» becomes enabled and the busy text
        // clears.
        released = true;
        ASSERT_TRUE(AwaitList(dialog));
        ASSERT_GE(RowOf(dialog, device), 0);
        EXPECT_EQ(dialog.dsPorts->item(RowOf(dialog, device), 0)->text(), QStringLiteral("COM5"));
        EXPECT_TRUE(dialog.btnFind->isEnabled());
        EXPECT_EQ(dialog.lblFind->text(), QString());
    }
}

TEST_F(ConnDialogTest, OffersADeviceWithoutANumberTheFirstFreeOneFrom97) {
    // COM97 is already mapped, so a new number must start past it.
    std::ofstream(Settings) << "[ports]\r\ncom97=/dev/ttyXR0\r\n";
    TSerialPort adapter;
    adapter.Device = "/dev/ttyXR1";
    RunDialog([&](TfmConn& dialog) {
        // ShowPorts lists a device that no number maps to.
        dialog.ShowPorts({adapter});
        EXPECT_EQ(dialog.dsPorts->item(0, 0)->text(), QStringLiteral("нет номера"));
        // Declining the offered number leaves the field at 1.
        AnswerNextQuestion(QMessageBox::No);
        ClickRow(dialog, 0);
        EXPECT_EQ(dialog.eComPort->text(), QStringLiteral("1"));
        ClickRow(dialog, 0); // asked once: no box comes, and the test would hang on one
        EXPECT_EQ(dialog.eComPort->text(), QStringLiteral("1"));
        adapter.Device = "/dev/ttyXR2";
        dialog.ShowPorts({adapter});
        // A different device asks again; accepting gives 98, the first free number from 97, since
        // 97 is taken.
        AnswerNextQuestion(QMessageBox::Yes);
        ClickRow(dialog, 0);
        EXPECT_EQ(dialog.eComPort->text(), QStringLiteral("98"));
        EXPECT_EQ(dialog.dsPorts->item(0, 0)->text(), QStringLiteral("COM98"));
        QTest::mouseClick(dialog.Button2, Qt::LeftButton);
    });
    // «Отмена» keeps the choice at 1 and leaves the settings file byte for byte as it was.
    EXPECT_EQ(Window->PortChoice.Number, 1);
    // «Отмена» leaves the settings as they were; «OK» keeps the number given.
    EXPECT_EQ(PortDevicePath(98, Settings), "");
    EXPECT_EQ(ReadBytes(Settings), "[ports]\r\ncom97=/dev/ttyXR0\r\n");
    // With «OK» the offered number and its device are saved.
    RunDialog([&](TfmConn& dialog) {
        dialog.ShowPorts({adapter});
        AnswerNextQuestion(QMessageBox::Yes);
        ClickRow(dialog, 0);
        EXPECT_EQ(dialog.eComPort->text(), QStringLiteral("98"));
        QTest::mouseClick(dialog.btnOk, Qt::LeftButton);
    });
    EXPECT_EQ(Window->PortChoice.Number, 98);
    EXPECT_EQ(PortDevicePath(98, Settings), "/dev/ttyXR2");
    EXPECT_TRUE(Failures.Texts.isEmpty()) << Failures.Texts.join('\n').toStdString();
}

TEST_F(ConnDialogTest, ShowsThePortsWholeStateInItsTooltip) {
    TSerialPort adapter;
    adapter.Device = "/dev/ttyXR1";
    RunDialog([&](TfmConn& dialog) {
        dialog.ShowPorts({adapter});
        QTableWidgetItem* state = dialog.dsPorts->item(0, 3);
        ASSERT_NE(state, nullptr);
        EXPECT_FALSE(state->text().isEmpty());
        // The state cell's tooltip repeats its text so a cut-off state can be read whole.
        EXPECT_EQ(state->toolTip(), state->text());
        QTest::mouseClick(dialog.Button2, Qt::LeftButton);
    });
}

// Read as it is typed: what cannot be read is marked with what is wrong, and «OK» waits for it.
TEST_F(ConnDialogTest, ReadsANetworkAddressAsItIsTyped) {
    const struct {
        // An empty address can be read, but it yields no NetworkAddress.
        const char* typed;
        QString fault; // empty: it can be read
    } cases[] = {
        {"rfc2217://10.0.0.7:4001", {}},
        {"modbus-tcp://10.0.0.9?unit=5&timeout=1500", {}},
        {"tcp://[::1]:4001", {}},
        {"", {}},
        {"tcp://10.0.0.8", QStringLiteral("нет порта 1..65535")},
        {"10.0.0.8:4001", QStringLiteral("нет схемы tcp://, rfc2217:// или modbus-tcp://")},
        {"udp://h:1", QStringLiteral("неизвестная схема udp (tcp, rfc2217, modbus-tcp)")},
        {"tcp://h:1?colour=red", QStringLiteral("неизвестный параметр colour")},
        {"modbus-tcp://h?unit=256", QStringLiteral("unit должен быть от 0 до 255")},
    };
    RunDialog([&](TfmConn& dialog) {
        Type(dialog, QStringLiteral("5"));
        for (const auto& c : cases) {
            SCOPED_TRACE(c.typed);
            TypeAddress(dialog, c.typed);
            const QString fault =
                c.fault.isEmpty() ? QString() : QStringLiteral("Адрес не разобран: ") + c.fault;
            EXPECT_EQ(dialog.lblAddress->text(), fault);
            // The error label shows only for a fault, and the same text becomes the field's
            // accessible description.
            EXPECT_EQ(dialog.lblAddress->isVisible(), !fault.isEmpty());
            EXPECT_EQ(dialog.eAddress->accessibleDescription(), fault);
            // A fault disables both «OK» and «Проверить».
            EXPECT_EQ(dialog.btnOk->isEnabled(), fault.isEmpty());
            EXPECT_EQ(dialog.btnCheck->isEnabled(), fault.isEmpty());
            EXPECT_EQ(dialog.NetworkAddress().has_value(), fault.isEmpty() && *c.typed != 0);
        }
        // For a network address the device label names the line's kind.
        TypeAddress(dialog, "rfc2217://10.0.0.7:4001");
        EXPECT_EQ(dialog.lblDevice->text(),
                  QStringLiteral("rfc2217://10.0.0.7:4001: сетевая линия RFC 2217"));
        QTest::mouseClick(dialog.Button2, Qt::LeftButton);
    });
    EXPECT_FALSE(SettingsWritten());
}

// «OK» saves the address as the number's line of the port map and keeps the rest of the file;
// the dialog shows it for that number when it opens again, and saves nothing it already holds.
TEST_F(ConnDialogTest, SavesTheAddressAsTheNumbersPortsLine) {
    // The file already has a [conn] section and another [ports] line, and both must survive the
    // save.
    std::ofstream(Settings) << "[conn]\r\nport=1\r\n[ports]\r\ncom97=/dev/ttyXR0\r\n";
    const std::string address = "rfc2217://10.0.0.7:4001";
    RunDialog([&](TfmConn& dialog) {
        Type(dialog, QStringLiteral("5"));
        // An empty address field means the number maps to a serial device.
        EXPECT_EQ(dialog.eAddress->text(), QString()) << "COM5 is a serial device";
        TypeAddress(dialog, address);
        QTest::mouseClick(dialog.btnOk, Qt::LeftButton);
    });
    EXPECT_EQ(Window->PortChoice.Number, 5);
    EXPECT_EQ(PortDevicePath(5, Settings), address);
    // The other ports line is kept and the saved port setting becomes 5.
    EXPECT_EQ(PortDevicePath(97, Settings), "/dev/ttyXR0");
    EXPECT_EQ(LoadPortSetting(Settings), 5);
    // A snapshot of the file, compared after the dialog is confirmed again with nothing changed,
    // to show nothing is rewritten.
    const std::string saved = ReadBytes(Settings);
    RunDialog([&](TfmConn& dialog) {
        EXPECT_EQ(dialog.eAddress->text(), QString::fromStdString(address));
        Type(dialog, QStringLiteral("6"));
        // Switching numbers shows each number's own line, and switching back to 5 restores its
        // address.
        EXPECT_EQ(dialog.eAddress->text(), QString()) << "each number shows its own line";
        Type(dialog, QStringLiteral("5"));
        QTest::mouseClick(dialog.btnOk, Qt::LeftButton);
    });
    EXPECT_EQ(ReadBytes(Settings), saved);
    EXPECT_TRUE(Failures.Texts.isEmpty()) << Failures.Texts.join('\n').toStdString();
}

TEST_F(ConnDialogTest, CancelAfterAnAddressLeavesTheSettingsByteForByte) {
    // The comment line in the file must survive a cancelled dialog untouched.
    const std::string before = "; the technician's note\r\n[ports]\r\ncom5=tcp://10.0.0.8:4001\r\n";
    std::ofstream(Settings) << before;
    RunDialog([](TfmConn& dialog) {
        Type(dialog, QStringLiteral("5"));
        TypeAddress(dialog, "rfc2217://10.0.0.7:4001");
        Type(dialog, QStringLiteral("6"));
        QTest::mouseClick(dialog.Button2, Qt::LeftButton);
    });
    EXPECT_EQ(ReadBytes(Settings), before);
    EXPECT_EQ(Window->PortChoice.Number, 1);
}

// The check probes the one line shown, off the window's thread, as the search does: a gateway
// on loopback that answers, and a port where nothing listens, with the advice for it.
TEST_F(ConnDialogTest, ChecksWhetherTheAddressAnswers) {
    Simulator gateway({"--tcp", std::to_string(FreeLoopbackPort())});
    // Nothing listens on this second free loopback port, so connecting there is refused.
    const std::string refusing = "tcp://127.0.0.1:" + std::to_string(FreeLoopbackPort());
    RunDialog([&](TfmConn& dialog) {
        Type(dialog, QStringLiteral("5"));
        TypeAddress(dialog, gateway.Link());
        EXPECT_EQ(CheckLine(dialog), QStringLiteral("Контроллер отвечает"));
        TypeAddress(dialog, refusing);
        // Editing the address clears the answer that belonged to the previous line.
        EXPECT_EQ(dialog.lblCheck->text(), QString()) << "the answer was another line's";
        const QString failure = CheckLine(dialog);
        EXPECT_TRUE(failure.contains(QString::fromStdString(refusing))) << failure.toStdString();
        // The failure names the address and gives the advice for a refused connection.
        EXPECT_TRUE(failure.contains(QStringLiteral("Сервер не принимает соединения")))
            << failure.toStdString();
        QTest::mouseClick(dialog.Button2, Qt::LeftButton);
    });
    EXPECT_FALSE(SettingsWritten());
}

TEST_F(ConnDialogTest, StopsACheckWhenAsked) {
    // A peer that takes the connection and never answers: the check waits until stopped.
    const TcpPeer silent([](int, const std::atomic<bool>& stopping) {
        while (!stopping) {
            QThread::msleep(10);
        }
    });
    RunDialog([&](TfmConn& dialog) {
        Type(dialog, QStringLiteral("5"));
        // The 60 s timeout in the address keeps the check running until it is stopped.
        TypeAddress(dialog, "tcp://127.0.0.1:" + std::to_string(silent.Port()) + "?timeout=60000");
        QTest::mouseClick(dialog.btnCheck, Qt::LeftButton);
        // The second click stops the check while it waits for an answer.
        QTest::mouseClick(dialog.btnCheck, Qt::LeftButton);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !dialog.IsChecking(); }, SearchDeadlineMs));
        EXPECT_EQ(dialog.lblCheck->text(), QStringLiteral("Проверка прервана"));
        EXPECT_TRUE(dialog.btnCheck->isEnabled());
        QTest::mouseClick(dialog.Button2, Qt::LeftButton);
    });
}

} // namespace
} // namespace dravik::test
