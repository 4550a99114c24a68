/*
 * Gives every place that shows a Modbus exception code the same words for it. A fixed table gives
 * each known code a name and, for all but one, the message a refusal raises. Find looks a code up
 * in that table. ExceptionName and ExceptionMessage read the table, while ExceptionAdvice chooses
 * its text with a switch of its own. A code missing from the table gets no name and a message that
 * carries its bare number. A code missing from the switch gets empty advice.
 */
#include "protocol/ExceptionCodes.h"

#include "base/Text.h"
#include "link/ModbusTcpLine.h"
#include "protocol/BusyBackOff.h"
#include "protocol/ModbusPdu.h"
#include "protocol/Terminal.h"

#include <algorithm>
#include <array>

namespace dravik {
namespace {

// Codes 1, 2, 3 and 8 are named here; device failure, acknowledge, busy and the two gateway codes
// come from the included headers.
constexpr int32_t IllegalFunction = 1;
constexpr int32_t IllegalAddress = 2;
constexpr int32_t IllegalValue = 3;
constexpr int32_t MemoryParity = 8;
// BusyPausesInAll is divided by this to show whole seconds in the busy advice; integer division
// drops the remainder, so 7500 would show as 7.
constexpr uint32_t MsPerSecond = 1000;

// A code's name and, where it differs from the name, the message a refusal with it raises:
// codes 1..3 keep the texts technicians know.
struct TCode {
    int32_t Code;
    const char* Name;
    const char* Message; // nullptr: "Неизвестная ошибка: N"
};

// Lookup is a linear search that takes the first match, so order matters only if a code appeared
// twice. Acknowledge and busy share one message. Memory parity has a name but no message, so
// ExceptionMessage formats it as unknown.
constexpr std::array Codes{
    TCode{IllegalFunction, "недопустимая функция", "Функция не поддерживается"},
    TCode{IllegalAddress, "недопустимый адрес данных", "Неверный адрес"},
    TCode{IllegalValue, "недопустимое значение данных", "Неверное значение"},
    TCode{ExceptionDeviceFailure, "отказ устройства", "Отказ устройства"},
    TCode{ExceptionAcknowledge, "запрос принят, выполняется", "Устройство занято"},
    TCode{ExceptionBusy, "устройство занято", "Устройство занято"},
    TCode{MemoryParity, "ошибка чётности памяти", nullptr},
    TCode{GatewayPathUnavailable, "шлюз: нет пути к устройству", "Шлюз: нет пути к устройству"},
    TCode{GatewayTargetSilent, "шлюз: устройство не ответило", "Шлюз: устройство не ответило"},
};

// Returns a pointer into the static table, valid for the whole run, or nullptr for a code the
// table lacks.
const TCode* Find(int32_t code) {
    const auto found = std::find_if(Codes.begin(), Codes.end(),
                                    [code](const TCode& known) { return known.Code == code; });
    return found == Codes.end() ? nullptr : &*found;
}

// Another device, or other firmware, answers at the controller's address.
std::string NotThisControllerAdvice(const char* what) {
    // The controller's address comes from TTerminal::SlaveAddress, and `what` completes the
    // sentence after it.
    return Format("Устройство по адресу %d %s: вероятно, это другой прибор или прошивка другой "
                  "версии. Проверьте, что выбран порт контроллера.",
                  TTerminal::SlaveAddress, what);
}

} // namespace

// nullptr passes through for an unlisted code; the traffic view puts its own placeholder in its
// place.
const char* ExceptionName(int32_t code) {
    const TCode* known = Find(code);
    return known == nullptr ? nullptr : known->Name;
}

// Advice is chosen here rather than in the table because some texts are formatted with live
// values.
std::string ExceptionAdvice(int32_t code) {
    switch (code) {
    case IllegalFunction:
        return NotThisControllerAdvice("не выполняет эту функцию");
    case IllegalAddress:
        return NotThisControllerAdvice("не знает регистров контроллера");
    case IllegalValue:
        return "Контроллер не принял записанные значения: вероятно, у его прошивки другие "
               "пределы. Прочитайте контроллер и сравните его конфигурацию с записываемой.";
    case ExceptionDeviceFailure:
        return "Контроллер не смог выполнить запрос (внутренний сбой). Выключите и включите его "
               "питание, затем прочитайте конфигурацию снова; если отказ повторяется, контроллер "
               "нужно проверить.";
    case ExceptionAcknowledge: // still carrying out a request: asked again as busy is
    case ExceptionBusy:
        return Format("Контроллер занят другой работой (например, сохраняет данные) и просит "
                      "повторить позже; программа повторяет запрос с растущими паузами, %d с в "
                      "сумме. Если он занят всё это время, повторите команду позже.",
                      static_cast<int>(BusyPausesInAll / MsPerSecond));
    case GatewayPathUnavailable:
        return "Шлюз Modbus TCP не нашёл пути к контроллеру: это его настройка, а не линия, и "
               "повтор не поможет. Проверьте в настройках шлюза последовательный порт и номер "
               "устройства (unit в адресе порта, ?unit=N).";
    // Baud rate and address are taken from TTerminal, so the advice always names the settings the
    // terminal itself uses.
    case GatewayTargetSilent:
        return Format("Шлюз Modbus TCP передал запрос, но контроллер за ним не ответил: проверьте "
                      "линию RS-485 от шлюза к контроллеру (провода A и B, питание контроллера) "
                      "и настройки последовательного порта шлюза (%d бод, 8N1, адрес %d).",
                      static_cast<int>(TTerminal::BaudRate), TTerminal::SlaveAddress);
    default:
        return {};
    }
}

// The format string is converted before formatting, so the number goes in as ASCII digits. Code 8
// and any unlisted code, such as 5, give "Неизвестная ошибка: 8" or "…: 5".
std::string ExceptionMessage(int32_t code) {
    const TCode* known = Find(code);
    if (known == nullptr || known->Message == nullptr) {
        return Format(Cp1251("Неизвестная ошибка: %d"), code);
    }
    return Cp1251(known->Message);
}

} // namespace dravik
