#include "protocol/ControllerProbe.h"

#include "base/ParallelRun.h"
#include "base/Text.h"
#include "config/Settings.h"
#include "protocol/FailureAdvice.h"
#include "protocol/RegisterMap.h"
#include "protocol/Terminal.h"

#include <mutex>

namespace dravik {
namespace {

constexpr int32_t ProbeAttempts = 1; // a silent device costs one reply timeout, not five
constexpr const char* EchoAloneText = "адаптер отвечает эхом, контроллер не отвечает";
constexpr const char* AnsweredText = "Контроллер отвечает"; // the block's outcome

// The number each port is probed as: its own lowest, else the next spare one; -1 when none is
// left.
std::vector<int32_t> ProbeNumbers(const std::vector<TSerialPort>& ports,
                                  const TPortResolver& resolver) {
    std::vector<int32_t> numbers;
    int32_t spare = FirstSparePort;
    for (const TSerialPort& port : ports) {
        if (!port.Numbers.empty()) {
            numbers.push_back(port.Numbers.front());
            continue;
        }
        const std::optional<int32_t> free = FreePortNumber(resolver, spare);
        numbers.push_back(free.value_or(-1));
        spare = free.value_or(spare) + 1;
    }
    return numbers;
}

// The result of a port that is not probed, or an empty one for a port to probe.
TProbeResult Unprobed(const TSerialPort& port, int32_t number) {
    TProbeResult result;
    result.Device = port.Device;
    result.Number = number;
    if (port.State != TPortState::Free) {
        result.Message = PortStateText(port);
    } else if (number < 0) {
        result.Message = Cp1251("нет свободного номера");
    }
    return result;
}

} // namespace

TProbeResult ProbeController(const std::string& device, int32_t number,
                             const TCancellation* cancellation) {
    TProbeResult result;
    result.Device = device;
    result.Number = number;
    if (cancellation != nullptr && cancellation->IsCancelled()) {
        result.Message = TCancelled().message();
        return result;
    }
    result.Probed = true;
    const TPortResolver line = [device](int32_t) { return device; };
    TTerminal terminal({.Port = static_cast<uint8_t>(number),
                        .Resolver = line,
                        .Cancellation = cancellation,
                        .Attempts = ProbeAttempts});
    try {
        uint16_t mask = 0;
        terminal.ReadRegisters(MaskRegister, 1, &mask);
        result.Answered = true;
        terminal.LogOutcome(Cp1251(AnsweredText), lkInfo);
    } catch (const Exception& e) {
        result.EchoAlone = terminal.HeardEchoAlone();
        result.Message = result.EchoAlone ? Cp1251(EchoAloneText) : e.message();
        result.Advice = FailureAdvice(e, number, line, ThisHost());
        terminal.LogOutcome(result.Message, lkError);
    }
    terminal.Disconnect();
    return result;
}

std::vector<TProbeResult> ScanForController(const std::vector<TSerialPort>& ports,
                                            const TPortResolver& resolver,
                                            const TCancellation* cancellation,
                                            const TProbeProgress& progress) {
    const std::vector<int32_t> numbers = ProbeNumbers(ports, resolver);
    std::vector<TProbeResult> results(ports.size());
    std::mutex reportLock; // the caller's progress need not be safe for several threads
    const auto report = [&](size_t index) {
        const std::lock_guard lock(reportLock);
        if (progress) {
            progress(index, results[index]);
        }
    };
    std::vector<size_t> toProbe;
    for (size_t i = 0; i < ports.size(); ++i) {
        results[i] = Unprobed(ports[i], numbers[i]);
        if (results[i].Message.empty()) {
            toProbe.push_back(i);
        } else {
            report(i);
        }
    }
    // Each probe waits on its own line; run one after another, silent lines add up.
    RunAtOnce(toProbe.size(), MostProbesAtOnce, [&](size_t k) {
        const size_t i = toProbe[k];
        results[i] = ProbeController(ports[i].Device, numbers[i], cancellation);
        report(i);
    });
    return results;
}

} // namespace dravik
