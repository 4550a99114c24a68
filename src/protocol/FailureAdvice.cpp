/*
 * Turns a failed command's exception into lines of advice, choosing by the exception's dynamic
 * type. A partial write is unwrapped to its cause and advised on again. A read-back difference
 * gets one fixed text, and an exception answer gets its code's name and advice. Only a port
 * failure or a reply timeout gets advice about the line: a device line, then lines for the
 * particular case. Network addresses are handed to NetworkLineAdvice, and the platform's
 * DeviceAdvice functions read the machine through the TAdviceHost. Any other failure gets no
 * lines.
 */
#include "protocol/FailureAdvice.h"

#include "base/Text.h"
#include "link/LineAddress.h"
#include "link/LineErrors.h"
#include "link/ModbusTcpLine.h"
#include "link/NetworkAdvice.h"
#include "link/PortFailure.h"
#include "link/SerialPorts.h"
#include "protocol/DeviceAdvice.h"
#include "protocol/ExceptionAnswer.h"
#include "protocol/ExceptionCodes.h"
#include "protocol/ReplyTimeout.h"
#include "protocol/Terminal.h"
#include "protocol/WriteFailures.h"

#include <cerrno>

namespace dravik {
namespace {

// There are three forms. An empty device means the number is bound to nothing. A final device that
// differs from the path shows both names. Otherwise only the path is shown.
std::string DeviceLine(int32_t port, const std::string& device, const std::string& final) {
    if (device.empty()) {
        return Format(Cp1251("COM%d не связан ни с одним устройством: выберите порт в окне «Связь» "
                             "или задайте его в файле настроек ([ports] com%d=устройство)"),
                      port, port);
    }
    if (!final.empty() && final != device) {
        return Format(Cp1251("COM%d — это %s (%s)"), port, device.c_str(), final.c_str());
    }
    return Format(Cp1251("COM%d — это %s"), port, device.c_str());
}

// A non-empty device is reported as absent. The machine's serial ports are then listed through the
// given resolver under host.Root, so the numbers shown are the ones that resolver gives.
void AddMissingAdvice(const TAdviceHost& host, const TPortResolver& resolver,
                      const std::string& device, std::vector<std::string>& lines) {
    if (!device.empty()) {
        lines.push_back(Format(Cp1251("Устройства %s нет: адаптер не подключён или получил "
                                      "другое имя."),
                               device.c_str()));
    }
    const std::vector<TSerialPort> ports = ListSerialPorts(resolver, host.Root);
    if (ports.empty()) {
        lines.push_back(Cp1251("Последовательных портов на этом компьютере не найдено."));
        return;
    }
    lines.push_back(Cp1251("Последовательные порты этого компьютера:"));
    for (const TSerialPort& present : ports) {
        // The maker and model come in UTF-8, as the kernel and the device list keep them.
        const std::string adapter =
            Cp1251(present.Maker + (present.Maker.empty() || present.Model.empty() ? "" : " ") +
                   present.Model);
        const std::string line =
            Format("  %s: %s", PortNumbersText(present).c_str(), present.Device.c_str());
        // The adapter is shown in parentheses only when there is something to show.
        lines.push_back(adapter.empty() ? line : line + " (" + adapter + ")");
    }
}

// The expected address and baud rate come from TTerminal, so these lines match what was actually
// sent.
void AddTimeoutAdvice(std::vector<std::string>& lines) {
    lines.push_back(Format(Cp1251("Контроллер не ответил. Ожидаются: адрес %d, %d бод, 8N1 (8 бит "
                                  "данных, без чётности, 1 стоповый бит)."),
                           TTerminal::SlaveAddress, TTerminal::BaudRate));
    lines.push_back(Cp1251("Частые причины: перепутаны провода A и B линии RS-485; у контроллера "
                           "нет питания; у контроллера другой адрес."));
    lines.push_back(Cp1251("Возможно, выбран не тот порт: проверьте номер в окне «Связь» (Ctrl+P) "
                           "или найдите контроллер кнопкой «Найти контроллер» там же; из "
                           "терминала — dravik_cli scan."));
}

// The adapter hears itself and nothing else: the bus behind it is dead or cut.
void AddEchoAloneAdvice(std::vector<std::string>& lines) {
    lines.push_back(Cp1251("Адаптер возвращает то, что отправляет, но контроллер не отвечает: "
                           "проверьте провода A и B между адаптером и контроллером и питание "
                           "контроллера."));
}

// Shared by the lost and stalled advice, since in both cases the command may have stopped
// half-done.
const char* const ReadAgainAdvice = "Затем прочитайте контроллер снова, прежде чем записывать: "
                                    "команда могла остаться незавершённой.";

// The adapter or its line went away in the middle of a command.
void AddLostAdvice(std::vector<std::string>& lines) {
    lines.push_back(Cp1251("Связь пропала во время обмена: адаптер отключён или неисправен кабель. "
                           "Подключите адаптер снова и проверьте кабель."));
    lines.push_back(Cp1251(ReadAgainAdvice));
}

// The device is there but sends nothing it is given: the adapter's firmware or its driver hangs.
void AddStalledAdvice(std::vector<std::string>& lines) {
    lines.push_back(Cp1251("Адаптер принимает данные, но не передаёт их в линию: завис адаптер или "
                           "его драйвер. Отключите адаптер от компьютера и подключите снова."));
    lines.push_back(Cp1251(ReadAgainAdvice));
}

// The refusal by its name, as the traffic view gives it, and what to do about it; a gateway's own
// refusal first names the gateway the port leads to.
std::vector<std::string> RefusalAdvice(const TExceptionAnswer& refusal, int32_t port,
                                       const TPortResolver& resolver) {
    std::vector<std::string> lines;
    // An empty resolver leaves the device empty, and then no gateway line is written.
    const std::string device = resolver ? resolver(port) : std::string();
    // Only the two gateway codes get the device line first, and it is given an empty final so that
    // DeviceLine uses its short form.
    if ((refusal.Code == GatewayPathUnavailable || refusal.Code == GatewayTargetSilent) &&
        !device.empty()) {
        lines.push_back(DeviceLine(port, device, {}));
    }
    // The name is UTF-8 and is converted so that it matches the other Windows-1251 lines.
    if (const char* name = ExceptionName(refusal.Code); name != nullptr) {
        lines.push_back(
            Format(Cp1251("Ответ: исключение %d — %s."), refusal.Code, Cp1251(name).c_str()));
    }
    if (const std::string advice = ExceptionAdvice(refusal.Code); !advice.empty()) {
        lines.push_back(Cp1251(advice));
    }
    return lines;
}

std::vector<std::string> ReadBackAdvice() {
    return {Cp1251("Контроллер подтвердил запись, но при проверке вернул другие значения. "
                   "Прочитайте его снова: если различие остаётся, контроллер не сохраняет то, "
                   "что подтверждает (защита от записи, неисправная память), и его нужно "
                   "проверить.")};
}

} // namespace

// Uses the command's own resolver to list ports as well.
std::vector<std::string> FailureAdvice(const std::exception& failure, int32_t port,
                                       const TPortResolver& resolver, const TAdviceHost& host) {
    return FailureAdvice(failure, port, resolver, resolver, host);
}

std::vector<std::string> FailureAdvice(const std::exception& failure, int32_t port,
                                       const TPortResolver& resolver, const TPortResolver& portMap,
                                       const TAdviceHost& host) {
    // A write that stopped half-way is advised on by what stopped it.
    if (const auto* partial = dynamic_cast<const TPartialWrite*>(&failure)) {
        // Rethrowing recovers the cause's dynamic type for the dispatch below. A nested partial
        // write is unwrapped again by the recursive call.
        try {
            std::rethrow_exception(partial->Cause);
        } catch (const std::exception& cause) {
            return FailureAdvice(cause, port, resolver, portMap, host);
        }
    }
    if (dynamic_cast<const TReadBackDifference*>(&failure) != nullptr) {
        return ReadBackAdvice();
    }
    if (const auto* refusal = dynamic_cast<const TExceptionAnswer*>(&failure)) {
        return RefusalAdvice(*refusal, port, resolver);
    }
    // Both are tested, because either one leads to line advice, and they differ in where the port
    // and device come from.
    const auto* portFailure = dynamic_cast<const TPortFailure*>(&failure);
    const bool timeout = dynamic_cast<const TReplyTimeout*>(&failure) != nullptr;
    if (portFailure == nullptr && !timeout) {
        return {};
    }
    // The failure knows the port it happened on; the number asked for may have changed since.
    const int32_t number = portFailure != nullptr ? portFailure->PortNumber() : port;
    const std::string device = portFailure != nullptr ? portFailure->DevicePath()
                               : resolver             ? resolver(number)
                                                      : std::string();
    // A network line gets its own advice. The system error is 0 for a timeout, and the fourth
    // argument says that it was one.
    if (IsNetworkAddress(device)) {
        return NetworkLineAdvice(
            number, device, portFailure != nullptr ? portFailure->SystemError() : 0,
            portFailure == nullptr, portFailure != nullptr && portFailure->LostUnderTransfer());
    }
    // FinalDevice returns empty when the path leads to no device, and this decides what the
    // missing-device advice may say.
    const std::string final = FinalDevice(host, device);
    std::vector<std::string> lines{DeviceLine(number, device, final)};
    if (const auto* silence = dynamic_cast<const TReplyTimeout*>(&failure)) {
        if (silence->EchoAlone) {
            AddEchoAloneAdvice(lines);
        } else {
            AddTimeoutAdvice(lines);
        }
        return lines;
    }
    // The timeout case has already returned, so portFailure is non-null from here on.
    if (portFailure->SystemError() == LineStalled) {
        AddStalledAdvice(lines);
        return lines;
    }
    // A reader beside us under a transfer is named like one at the open: it is what was seen.
    if (portFailure->LostUnderTransfer() && portFailure->SystemError() != EBUSY) {
        AddLostAdvice(lines);
        return lines;
    }
    // The errno values are grouped by what the technician can do: grant access, find the device,
    // or free it from whoever holds it.
    switch (portFailure->SystemError()) {
    case EACCES:
    case EPERM:
        AddAccessAdvice(host, final, lines);
        break;
    case ENOENT:
    case ENODEV:
    case ENXIO:
        // The path is named as missing only when it leads nowhere; the port list comes from
        // portMap, not from the resolver.
        AddMissingAdvice(host, portMap, final.empty() ? device : std::string(), lines);
        break;
    case EBUSY:
        AddBusyAdvice(host, final, lines);
        break;
    // Any other errno gets only the device line.
    default:
        break;
    }
    return lines;
}

} // namespace dravik
