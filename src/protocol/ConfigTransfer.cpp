#include "protocol/ConfigTransfer.h"

#include "base/Cancellation.h"
#include "base/Text.h"
#include "link/OperationStatus.h"
#include "protocol/ConfigCheck.h"
#include "protocol/ExceptionAnswer.h"
#include "protocol/KeptScriptArea.h"
#include "protocol/RegisterMap.h"
#include "protocol/ScriptCodec.h"
#include "protocol/Terminal.h"
#include "protocol/WriteFailures.h"
#include "protocol/WriteImage.h"

#include <array>
#include <functional>

namespace dravik {
namespace {

using TWords = std::array<uint16_t, RegisterBlockSize>;

// How a command that succeeded ended, as the last line of its link log block.
constexpr const char* ReadDone = "Считано";
constexpr const char* WriteDone = "Записано и проверено";
constexpr const char* NothingToWrite = "Контроллер уже хранит эту конфигурацию";
constexpr const char* SameAsController = "Совпадает";
constexpr const char* UnlikeController = "Отличается";

// Runs the exchanges of one transfer and closes the link whatever their outcome. The block of the
// link log ends with how the command ended, before the port's closing lines: the text the
// exchanges give, or the failure's message as an error, so that the log alone tells the outcome
// whichever front end ran it.
template <typename F>
void WithConnection(TTerminal& terminal, F&& exchanges) {
    try {
        terminal.Connect();
        terminal.LogOutcome(exchanges(), lkInfo);
    } catch (const Exception& e) {
        terminal.LogOutcome(e.message(), lkError);
        terminal.Disconnect();
        throw;
    } catch (...) {
        terminal.Disconnect();
        throw;
    }
    terminal.Disconnect();
}

// The blocks a read reports: its own three, or one for the copy a write reads first.
struct TReadBlocks {
    TTransferBlock Mask, Thresholds, Script;
};
constexpr TReadBlocks OwnRead{TTransferBlock::Mask, TTransferBlock::Thresholds,
                              TTransferBlock::Script};
constexpr TReadBlocks CopyRead{TTransferBlock::Backup, TTransferBlock::Backup,
                               TTransferBlock::Backup};

// Reads the whole configuration into held (the script as its whole area) and config, which gets
// each part as soon as it has come: a failure leaves the parts that came before it.
void ReadController(TTerminal& terminal, const TReadBlocks& blocks, TTerminalConfig& config,
                    TWriteImage& held) {
    config.Clear();
    terminal.BeginBlock(blocks.Mask);
    terminal.ReadRegisters(MaskRegister, 1, &held.Mask);
    for (size_t i = 0; i < TankCount; ++i) {
        config.Tanks[i].active = (held.Mask >> i & 1) != 0 ? 1 : 0;
    }
    if (blocks.Thresholds != blocks.Mask) {
        terminal.BeginBlock(blocks.Thresholds);
    }
    terminal.ReadRegisters(ThresholdRegister, ThresholdCount, held.Thresholds.data());
    for (size_t i = 0; i < TankCount; ++i) {
        UnpackTank(&held.Thresholds[2 * i], config.Tanks[i]);
    }
    if (blocks.Script != blocks.Thresholds) {
        terminal.BeginBlock(blocks.Script);
    }
    held.Script.resize(ScriptRegisterCount);
    terminal.ReadRegisters(ScriptRegister, ScriptRegisterCount, held.Script.data());
    const TScriptArea area = ScriptAreaBytes(held.Script.data());
    try {
        DecodeScript(area, config.Script);
    } catch (const TScriptDecodeError&) {
        config.ScriptArea = ScriptAreaText(area); // so that a copy writes back every byte
        throw;
    }
}

bool SameLevels(const TWriteImage& a, const TWriteImage& b) {
    for (size_t i = 0; i < TankCount; ++i) {
        TTankRecord first;
        TTankRecord second;
        UnpackTank(&a.Thresholds[2 * i], first);
        UnpackTank(&b.Thresholds[2 * i], second);
        if (first != second) {
            return false;
        }
    }
    return true;
}

// Whether the controller's script area already begins with the image's registers.
bool HoldsScript(const TWriteImage& image, const TWriteImage& held) {
    for (size_t k = 0; k < image.Script.size(); ++k) {
        if (held.Script[k] != image.Script[k]) {
            return false;
        }
    }
    return true;
}

// One write of a plan: what it is called in a message, and the exchange.
struct TWriteStep {
    std::string Name;
    std::function<void()> Send;
};

// The writes that take the controller from held to image, in an order that never lets an
// enabled tank hold thresholds that were neither checked nor its own: first the tanks the new
// configuration disables are disabled, then the thresholds go, then the new mask enables the
// new tanks, then the script. A write that would change nothing is left out.
std::vector<TWriteStep> PlanWrites(TTerminal& terminal, const TWriteImage& image,
                                   const TWriteImage& held) {
    std::vector<TWriteStep> steps;
    const uint16_t kept = held.Mask & image.Mask;
    if (kept != held.Mask) {
        steps.push_back({Cp1251("отключение резервуаров"), [&terminal, kept] {
                             terminal.BeginBlock(TTransferBlock::Mask);
                             terminal.WriteRegisters(MaskRegister, 1, &kept);
                         }});
    }
    if (!SameLevels(image, held)) {
        steps.push_back({Cp1251("пороги"), [&terminal, &image] {
                             terminal.BeginBlock(TTransferBlock::Thresholds);
                             terminal.WriteRegisters(ThresholdRegister, ThresholdCount,
                                                     image.Thresholds.data());
                         }});
    }
    if (image.Mask != kept) {
        steps.push_back({Cp1251("маска"), [&terminal, &image] {
                             terminal.BeginBlock(TTransferBlock::Mask);
                             terminal.WriteRegisters(MaskRegister, 1, &image.Mask);
                         }});
    }
    // An empty script leaves the controller's script area as it is.
    if (!image.Script.empty() && !HoldsScript(image, held)) {
        steps.push_back({Cp1251("скрипт"), [&terminal, &image] {
                             terminal.BeginBlock(TTransferBlock::Script);
                             terminal.WriteRegisters(ScriptRegister,
                                                     static_cast<int32_t>(image.Script.size()),
                                                     image.Script.data());
                         }});
    }
    return steps;
}

// The registers that sent covers, as the controller holds them now. The script is read over
// the whole area, so that no answer of another read-back (a late one) has its byte count.
TWriteImage ReadBack(TTerminal& terminal, const TWriteImage& sent) {
    TWriteImage held;
    terminal.BeginBlock(TTransferBlock::Verify);
    terminal.ReadRegisters(MaskRegister, 1, &held.Mask);
    terminal.ReadRegisters(ThresholdRegister, ThresholdCount, held.Thresholds.data());
    if (!sent.Script.empty()) {
        held.Script.resize(ScriptRegisterCount);
        terminal.ReadRegisters(ScriptRegister, ScriptRegisterCount, held.Script.data());
    }
    return held;
}

void RaiseDifferences(const TWriteImage& sent, const TWriteImage& held) {
    const std::vector<std::string> differences = ImageDifferences(sent, held);
    if (differences.empty()) {
        return;
    }
    std::string message = Cp1251("Контроллер хранит не то, что записано:");
    for (const std::string& difference : differences) {
        message += LineBreak + difference;
    }
    throw TReadBackDifference(message, ImageTanks(held));
}

// The copy of what the controller held, before anything is written to it.
std::string KeepCopy(const TTerminal& terminal, const TTerminalConfig& before) {
    const TKeepBefore& keep = terminal.Options().KeepBefore;
    if (!keep) {
        return "";
    }
    try {
        return keep(before);
    } catch (const Exception& e) {
        throw TCopyNotKept(e.message());
    }
}

// Whether the controller's answer says that a block did not land: an exception answer with no
// attempt of the same write that went without one.
bool Refused(const Exception& failure) {
    const auto* answer = dynamic_cast<const TExceptionAnswer*>(&failure);
    return answer != nullptr && !answer->MayHaveLanded;
}

bool IsCancel(const Exception& failure) {
    return dynamic_cast<const TCancelled*>(&failure) != nullptr;
}

// The plan's parts once the write stopped at step done: those before it were acknowledged; the
// one it stopped at is unconfirmed unless the controller refused it; the rest were never sent.
TWriteParts PartsAt(const std::vector<TWriteStep>& steps, size_t done, bool refused) {
    TWriteParts parts;
    for (size_t i = 0; i < steps.size(); ++i) {
        (i < done                ? parts.Written
         : i == done && !refused ? parts.Unconfirmed
                                 : parts.NotWritten)
            .push_back(steps[i].Name);
    }
    return parts;
}

// Sends the plan and proves it. A failure once a first write has gone out says what the
// controller took, what it may have taken (a write whose answer never came may still have been
// applied, whatever later attempts were told) and where the copy is. A read-back that cannot be
// made after every block was acknowledged says that the write is unproven, not undone.
void SendAndProve(TTerminal& terminal, const std::vector<TWriteStep>& steps,
                  const TWriteImage& image, const std::string& copy) {
    size_t done = 0;
    try {
        for (; done < steps.size(); ++done) {
            steps[done].Send();
        }
    } catch (const Exception& e) {
        // A refusal of the very first block changes nothing and is raised as it stands.
        if (done == 0 && Refused(e)) {
            throw;
        }
        throw TPartialWrite(std::current_exception(), e.message(), IsCancel(e),
                            PartsAt(steps, done, Refused(e)), copy);
    }
    TWriteImage held;
    try {
        held = ReadBack(terminal, image);
    } catch (const Exception& e) {
        throw TPartialWrite(std::current_exception(), e.message(), IsCancel(e),
                            PartsAt(steps, done, false), copy, TWriteReach::Acknowledged);
    }
    try {
        RaiseDifferences(image, held);
    } catch (const Exception& e) {
        throw TPartialWrite(std::current_exception(), e.message(), false,
                            PartsAt(steps, done, false), copy);
    }
}

} // namespace

void ReadConfig(TTerminal& terminal, TTerminalConfig& config) {
    WithConnection(terminal, [&] {
        TWriteImage held;
        ReadController(terminal, OwnRead, config, held);
        return Cp1251(ReadDone);
    });
}

std::vector<std::string> WriteConfig(TTerminal& terminal, const TTerminalConfig& config) {
    // Refused before the port opens, so that a refusal changes nothing in the controller.
    const TWriteImage image = MakeWriteImage(config, CheckConfig(config));
    std::vector<std::string> changes;
    WithConnection(terminal, [&] {
        TTerminalConfig before;
        TWriteImage held;
        try {
            ReadController(terminal, CopyRead, before, held);
        } catch (const TScriptDecodeError&) {
            // The copy keeps the tanks and the lines decoded before the fault.
        }
        changes = ImageDifferences(image, held);
        if (changes.empty()) {
            return Cp1251(NothingToWrite);
        }
        const std::string copy = KeepCopy(terminal, before);
        SendAndProve(terminal, PlanWrites(terminal, image, held), image, copy);
        return Cp1251(WriteDone);
    });
    return changes;
}

TComparison CompareConfig(TTerminal& terminal, const TTerminalConfig& config) {
    const TWriteImage image = MakeWriteImage(config, CheckConfig(config));
    TComparison found;
    WithConnection(terminal, [&] {
        const TWriteImage held = ReadBack(terminal, image);
        found = {ImageDifferences(image, held), ImageTanks(held)};
        return Cp1251(found.Differences.empty() ? SameAsController : UnlikeController);
    });
    return found;
}

std::vector<std::string> VerifyConfig(TTerminal& terminal, const TTerminalConfig& config) {
    return CompareConfig(terminal, config).Differences;
}

} // namespace dravik
