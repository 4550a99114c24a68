// What a write sends over what the controller holds, against a scripted controller on a
// pseudo-terminal: only the blocks that change, in an order that never enables a tank over
// thresholds that were not checked, with the copy kept before the first of them, and what a cut
// at any point leaves behind.
#include "protocol/ConfigTransfer.h"
#include "protocol/RegisterMap.h"
#include "protocol/Terminal.h"
#include "protocol/WriteFailures.h"
#include "support/Messages.h"
#include "support/PseudoTerminal.h"
#include "support/RegisterPeer.h"
#include "support/SkippingClock.h"
#include "support/TempDir.h"

#include <algorithm>
#include <atomic>

#include <gtest/gtest.h>

namespace dravik {
namespace {

using test::MessageOf;
using test::TBytes;
using test::TPeerReply;
using test::TRegisterPeer;
using test::TRegisters;
using test::W;

constexpr const char* NoException = "<no exception>";
constexpr size_t CopyReads = 3; // the write's first requests: mask, thresholds, script area
constexpr uint16_t EndOfScript = 0x0000;

// Tanks 1 and 2 enabled at 10/20/30, tank 3 disabled at 0/0/0, a script of one end command.
TTerminalConfig Old() {
    TTerminalConfig config;
    config.Tanks[0] = {1, 10, 20, 30};
    config.Tanks[1] = {1, 10, 20, 30};
    config.Script.Add(" 00");
    return config;
}

TRegisters Registers(const TTerminalConfig& config) {
    TRegisters registers{};
    registers[MaskRegister] = TankMask(config);
    for (size_t i = 0; i < TankCount; ++i) {
        PackTank(config.Tanks[i], &registers[ThresholdRegister + 2 * i]);
    }
    registers[ScriptRegister] = EndOfScript;
    return registers;
}

// Tank 1 gets new thresholds, tank 2 is disabled, tank 3 is enabled, the script is new.
TTerminalConfig New() {
    TTerminalConfig config = Old();
    config.Tanks[0] = {1, 40, 50, 60};
    config.Tanks[1].active = 0;
    config.Tanks[2] = {1, 15, 25, 35};
    config.Script.Assign(std::vector<std::string>{" 04 01 02", " 00"});
    return config;
}

// A write request's start and, for the mask, the value it sends.
struct TSent {
    int Start = 0;
    int Mask = -1;
    bool operator==(const TSent&) const = default;
};

// The requests received, a repeat of the same request (a retry) counted once.
size_t Distinct(const std::vector<TBytes>& received) {
    size_t count = 0;
    for (size_t i = 0; i < received.size(); ++i) {
        count += i == 0 || received[i] != received[i - 1] ? 1u : 0u;
    }
    return count;
}

bool IsWrite(const TBytes& request) {
    return request[1] == 0x10;
}

// The writes a peer received, a repeat of the same request (a retry) counted once.
std::vector<TSent> Writes(const TRegisterPeer& peer) {
    std::vector<TSent> writes;
    const TBytes* previous = nullptr;
    for (const TBytes& request : peer.Received()) {
        const bool repeat = previous != nullptr && *previous == request;
        previous = &request;
        if (IsWrite(request) && !repeat) {
            const int start = request[2] << 8 | request[3];
            writes.push_back({start, start == MaskRegister ? request[7] << 8 | request[8] : -1});
        }
    }
    return writes;
}

TTankRecord Levels(const TRegisters& registers, size_t tank) {
    TTankRecord record;
    UnpackTank(&registers[ThresholdRegister + 2 * tank], record);
    return record;
}

bool SameLevels(const TTankRecord& a, const TTankRecord& b) {
    return a.hmin == b.hmin && a.hmax == b.hmax && a.hhigh == b.hhigh;
}

class WriteOrderTest : public ::testing::Test {
protected:
    test::TempDir Dir; // the link log lands in the current directory
    test::PseudoTerminal Line;
    TTerminal Terminal{{.Resolver = FixedDevice(Line.SlavePath())}};
};

TEST_F(WriteOrderTest, OnlyWhatChangesIsSentDisabledTanksFirstEnabledOnesLast) {
    struct Case {
        const char* Name;
        std::function<void(TTerminalConfig&)> Change;
        std::vector<TSent> Expected;
    };
    const Case cases[] = {
        {"nothing differs: nothing is written", [](TTerminalConfig&) {}, {}},
        {"a threshold of an enabled tank",
         [](TTerminalConfig& c) { c.Tanks[0].hhigh = 31; },
         {{ThresholdRegister}}},
        {"a tank enabled: its thresholds before the mask",
         [](TTerminalConfig& c) {
             c.Tanks[2] = {1, 1, 2, 3};
         },
         {{ThresholdRegister}, {MaskRegister, 0x0007}}},
        {"a tank disabled, nothing else",
         [](TTerminalConfig& c) { c.Tanks[1].active = 0; },
         {{MaskRegister, 0x0001}}},
        {"the script alone",
         [](TTerminalConfig& c) {
             c.Script.Assign({" 04 01 02", " 00"});
         },
         {{ScriptRegister}}},
        {"everything: disable, thresholds, enable, script",
         [](TTerminalConfig& c) { c = New(); },
         {{MaskRegister, 0x0001}, {ThresholdRegister}, {MaskRegister, 0x0005}, {ScriptRegister}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        TTerminalConfig config = Old();
        c.Change(config);
        TRegisterPeer peer(Line, Registers(Old()));
        std::vector<std::string> changes;
        EXPECT_EQ(MessageOf([&] { changes = WriteConfig(Terminal, config); }), NoException);
        peer.Stop();
        EXPECT_EQ(Writes(peer), c.Expected);
        EXPECT_EQ(changes.empty(), c.Expected.empty());
        if (c.Expected.empty()) {
            // The reads for the copy and no read-back of what was not written.
            EXPECT_EQ(Distinct(peer.Received()), CopyReads);
        }
    }
}

// The line is cut right after each write of the plan has been taken: every enabled tank still
// holds its own old thresholds or its new, checked ones, and the message names what was taken.
TEST_F(WriteOrderTest, ACutAfterAnyWriteLeavesNoEnabledTankOnUncheckedThresholds) {
    // The line goes as the answer to a write leaves the controller: the master may or may not
    // read that answer before it meets the hang-up, the next write then going out or not.
    const std::vector<const char*> parts[] = {
        {"Не подтверждено: отключение резервуаров; не записано: пороги, маска, скрипт.",
         "Записано: отключение резервуаров; не подтверждено: пороги; не записано: маска, скрипт.",
         "Записано: отключение резервуаров; не записано: пороги, маска, скрипт."},
        {"Записано: отключение резервуаров; не подтверждено: пороги; не записано: маска, скрипт.",
         "Записано: отключение резервуаров, пороги; не подтверждено: маска; не записано: скрипт.",
         "Записано: отключение резервуаров, пороги; не записано: маска, скрипт."},
        {"Записано: отключение резервуаров, пороги; не подтверждено: маска; не записано: скрипт.",
         "Записано: отключение резервуаров, пороги, маска; не подтверждено: скрипт.",
         "Записано: отключение резервуаров, пороги, маска; не записано: скрипт."},
        {"Записано: отключение резервуаров, пороги, маска; не подтверждено: скрипт.",
         "Записано: отключение резервуаров, пороги, маска, скрипт."},
    };
    const TTerminalConfig before = Old();
    const TTerminalConfig after = New();
    for (size_t cut = 0; cut < std::size(parts); ++cut) {
        SCOPED_TRACE(cut);
        test::PseudoTerminal line; // a hung-up line does not come back
        TTerminal terminal({.Resolver = FixedDevice(line.SlavePath())});
        // Counted by the writes that differ, so that a repeat does not move the cut.
        std::vector<TBytes> writes;
        TRegisterPeer peer(line, Registers(before), [&](size_t request, const TBytes& answer) {
            const TBytes& asked = peer.Received()[request];
            if (IsWrite(asked) && (writes.empty() || writes.back() != asked)) {
                writes.push_back(asked);
            }
            return TPeerReply{answer, false, writes.size() == cut + 1};
        });
        const std::string message = MessageOf([&] { WriteConfig(terminal, after); });
        peer.Stop();
        EXPECT_TRUE(std::any_of(parts[cut].begin(), parts[cut].end(), [&](const char* said) {
            return message.find(W(said)) != std::string::npos;
        })) << message;
        EXPECT_NE(message.find(W("Контроллер может теперь хранить часть новой конфигурации")),
                  std::string::npos);
        const TRegisters& held = peer.Registers();
        for (size_t i = 0; i < TankCount; ++i) {
            if ((held[MaskRegister] >> i & 1) == 0) {
                continue;
            }
            const TTankRecord levels = Levels(held, i);
            const bool own = before.Tanks[i].active != 0 && SameLevels(levels, before.Tanks[i]);
            const bool checked = after.Tanks[i].active != 0 && SameLevels(levels, after.Tanks[i]);
            EXPECT_TRUE(own || checked) << "tank " << i + 1;
        }
    }
}

TEST_F(WriteOrderTest, TheCopyIsKeptBeforeTheFirstWriteOrTheWriteSendsNothing) {
    {
        std::atomic<bool> written{false};
        TRegisterPeer peer(Line, Registers(Old()), [&](size_t request, const TBytes& answer) {
            written = written || IsWrite(peer.Received()[request]);
            return TPeerReply{answer};
        });
        bool writtenBefore = true;
        TTerminalConfig kept;
        TTerminal terminal({.Resolver = FixedDevice(Line.SlavePath()),
                            .KeepBefore = [&](const TTerminalConfig& held) {
                                writtenBefore = written;
                                kept = held;
                                return std::string("/copies/COM1.cfg");
                            }});
        EXPECT_EQ(MessageOf([&] { WriteConfig(terminal, New()); }), NoException);
        EXPECT_FALSE(writtenBefore);
        EXPECT_EQ(kept, Old());
    }
    {
        TRegisterPeer peer(Line, Registers(Old()));
        TTerminal terminal({.Resolver = FixedDevice(Line.SlavePath()),
                            .KeepBefore = [](const TTerminalConfig&) -> std::string {
                                Raise(W("Копия конфигурации не сохранена: диск полон"));
                            }});
        try {
            WriteConfig(terminal, New());
            ADD_FAILURE() << "the write went ahead without its copy";
        } catch (const TCopyNotKept& e) {
            EXPECT_EQ(e.message(), W("Копия конфигурации не сохранена: диск полон"));
        }
        peer.Stop();
        EXPECT_TRUE(Writes(peer).empty());
        EXPECT_EQ(peer.Registers(), Registers(Old()));
    }
}

// A write cut after its first write names the copy, and the cause travels with it.
TEST_F(WriteOrderTest, ThePartialWriteNamesTheCopyAndCarriesItsCause) {
    TRegisterPeer peer(Line, Registers(Old()), [&](size_t request, const TBytes& answer) {
        return TPeerReply{answer, false, IsWrite(peer.Received()[request])};
    });
    TTerminal terminal(
        {.Resolver = FixedDevice(Line.SlavePath()),
         .KeepBefore = [](const TTerminalConfig&) { return std::string("/copies/COM1.cfg"); }});
    try {
        WriteConfig(terminal, New());
        ADD_FAILURE() << "the cut went unnoticed";
    } catch (const TPartialWrite& e) {
        EXPECT_EQ(e.Copy, "/copies/COM1.cfg");
        EXPECT_FALSE(e.Cancelled);
        EXPECT_TRUE(e.message().ends_with(
            W("Прежняя конфигурация контроллера сохранена в файле /copies/COM1.cfg")))
            << e.message();
        EXPECT_THROW(std::rethrow_exception(e.Cause), Exception);
    }
}

int Start(const TBytes& request) {
    return request[2] << 8 | request[3];
}

// An exception answer to a write, or to a read, with its code.
TBytes Refusal(const TBytes& request, uint8_t code) {
    return test::Framed({request[0], static_cast<uint8_t>(request[1] | 0x80), code});
}

constexpr const char* CopyPath = "/copies/COM1.cfg";

TKeepBefore KeepsCopy() {
    return [](const TTerminalConfig&) { return std::string(CopyPath); };
}

// A block whose answer was lost may have landed, whatever its later attempts are told: the
// controller takes the write and its answer is lost, then it answers busy (6) or failed (4) to
// every repeat; or it fails (4) while carrying out the very first write. Each is "не
// подтверждено", with the copy, also for the first block.
TEST_F(WriteOrderTest, ABlockWithAnUnansweredAttemptIsUnconfirmedWhateverLaterAttemptsSay) {
    struct Case {
        const char* name;
        int start; // the register the faulty write begins at
        bool lost; // its first attempt lands and its answer is lost
        uint8_t code;
        const char* message;
    };
    const Case cases[] = {
        {"first block lost, then busy", MaskRegister, true, 6,
         "Устройство занято.\r\nКонтроллер может теперь хранить часть новой конфигурации. Не "
         "подтверждено: отключение резервуаров; не записано: пороги, маска, скрипт."},
        {"thresholds lost, then failed", ThresholdRegister, true, 4,
         "Отказ устройства.\r\nКонтроллер может теперь хранить часть новой конфигурации. "
         "Записано: отключение резервуаров; не подтверждено: пороги; не записано: маска, скрипт."},
        {"first block failed", MaskRegister, false, 4,
         "Отказ устройства.\r\nКонтроллер может теперь хранить часть новой конфигурации. Не "
         "подтверждено: отключение резервуаров; не записано: пороги, маска, скрипт."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::SkippingClock clock;
        const ScopedClock skipping(clock);
        std::atomic<bool> lost = !c.lost;
        TRegisterPeer peer(Line, Registers(Old()), [&](size_t request, const TBytes& answer) {
            const TBytes& asked = peer.Received()[request];
            if (!IsWrite(asked) || Start(asked) != c.start) {
                return TPeerReply{answer};
            }
            return lost.exchange(true) ? TPeerReply{Refusal(asked, c.code)} : TPeerReply{};
        });
        TTerminal terminal({.Resolver = FixedDevice(Line.SlavePath()), .KeepBefore = KeepsCopy()});
        try {
            WriteConfig(terminal, New());
            ADD_FAILURE() << "the refusal went unnoticed";
        } catch (const TPartialWrite& e) {
            EXPECT_EQ(e.message(), W(c.message) +
                                       W("\r\nПрежняя конфигурация контроллера "
                                         "сохранена в файле ") +
                                       CopyPath);
            EXPECT_EQ(e.Copy, CopyPath);
        }
        peer.Stop();
        if (c.lost && c.start == MaskRegister) { // it landed: tank 2 is off
            EXPECT_EQ(peer.Registers()[MaskRegister], TankMask(Old()) & TankMask(New()));
        }
    }
}

// A read-back that finds the controller busy asks again after its pauses and proves the write;
// busy for good, it leaves a whole write unproven: every part acknowledged, to be checked later,
// with no way back offered.
TEST_F(WriteOrderTest, ABusyReadBackIsAskedAgainAndNeverCallsAWholeWriteBad) {
    for (const size_t busyReads : {size_t{2}, size_t{5}}) {
        SCOPED_TRACE(busyReads);
        test::SkippingClock clock;
        const ScopedClock skipping(clock);
        std::atomic<bool> wrote = false;
        std::atomic<size_t> refused = 0;
        TRegisterPeer peer(Line, Registers(Old()), [&](size_t request, const TBytes& answer) {
            const TBytes& asked = peer.Received()[request];
            wrote = wrote || IsWrite(asked);
            if (!wrote || IsWrite(asked) || refused >= busyReads) {
                return TPeerReply{answer};
            }
            ++refused;
            return TPeerReply{Refusal(asked, 6)};
        });
        TTerminal terminal({.Resolver = FixedDevice(Line.SlavePath()), .KeepBefore = KeepsCopy()});
        const std::string message = MessageOf([&] { WriteConfig(terminal, New()); });
        if (busyReads < ExchangeAttempts) {
            EXPECT_EQ(message, NoException);
            continue;
        }
        EXPECT_EQ(message,
                  W("Устройство занято.\r\nКонтроллер подтвердил запись каждой части (отключение "
                    "резервуаров, пороги, маска, скрипт), но проверить её не удалось. Сравните "
                    "конфигурацию с контроллером позже: «Сравнить» в окне или dravik_cli "
                    "verify.\r\nПрежняя конфигурация контроллера сохранена в файле ") +
                      CopyPath);
        // The write was whole: a write of the same file right after finds nothing to write.
        std::vector<std::string> changes{"?"};
        EXPECT_EQ(MessageOf([&] { changes = WriteConfig(terminal, New()); }), NoException);
        EXPECT_TRUE(changes.empty());
    }
}

} // namespace
} // namespace dravik
