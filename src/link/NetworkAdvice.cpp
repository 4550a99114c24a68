/*
 * Builds the technician's advice for a failed network line as a list of Windows-1251 lines. The
 * first line always names the COM port, the address and its line kind. When the line stayed up but
 * nothing answered, two fixed lines about the controller and a slow network follow. Otherwise
 * AddByCode adds at most one line chosen by the error code. An ETIMEDOUT on a connection that had
 * opened, and any code without a case, get the generic line about a lost connection only when lost
 * is set, and no line otherwise.
 */
#include "link/NetworkAdvice.h"

#include "base/Text.h"
#include "link/LineAddress.h"
#include "link/LineErrors.h"
#include "link/NetworkLine.h"

#include <cerrno>

namespace dravik {
namespace {

// An address that does not parse is quoted whole, so the advice still names what the user typed.
std::string Host(const std::string& address) {
    const auto parsed = ParseLineAddress(address);
    return parsed ? parsed->Host : address;
}

// An unparsable address still gets this line, with "?" in place of its kind.
std::string LineLine(int32_t port, const std::string& address) {
    const auto parsed = ParseLineAddress(address);
    const char* kind = parsed ? LineKindName(parsed->Kind) : "?";
    return Format(Cp1251("COM%d — сетевая линия %s (%s)."), port, address.c_str(), kind);
}

// Each recognised code appends one line and returns at once. Only the default case, and ETIMEDOUT
// on a lost connection, fall through to the check after the switch.
void AddByCode(const std::string& address, int error, bool lost, std::vector<std::string>& lines) {
    switch (error) {
    case ECONNREFUSED:
        lines.push_back(Cp1251("Сервер не принимает соединения на этом порту: проверьте адрес и "
                               "порт, и что у преобразователя включён режим TCP-сервера (или "
                               "RFC 2217) на этом порту."));
        return;
    case ETIMEDOUT:
        if (lost) {
            break; // an open connection that stopped taking or giving bytes: lost, see below
        }
        // The bound is shown in whole seconds, with the remainder dropped by integer division. For
        // example, a bound of 2500 ms would read as 2.
        lines.push_back(Format(Cp1251("Сервер не ответил за %d с: проверьте, что он включён и "
                                      "доступен по сети (VPN, маршрут, межсетевой экран), "
                                      "например ping %s."),
                               static_cast<int>(TNetworkLine::ConnectBoundMs / 1000),
                               Host(address).c_str()));
        return;
    case EHOSTUNREACH:
    case ENETUNREACH:
        lines.push_back(Cp1251("Нет пути к узлу: проверьте подключение к сети или VPN."));
        return;
    case LineNameNotFound:
        lines.push_back(Format(Cp1251("Имя %s не найдено: проверьте, как оно написано, или "
                                      "укажите IP-адрес."),
                               Host(address).c_str()));
        return;
    case LineNameUnanswered:
        lines.push_back(Format(Cp1251("Сервер имён не ответил, и узнать адрес %s не удалось: "
                                      "проверьте подключение к сети или VPN и настройки DNS, "
                                      "повторите позже или укажите IP-адрес."),
                               Host(address).c_str()));
        return;
    // A refusal, where the server spoke before it closed, and a silent close get the same advice,
    // because both come before any answer.
    case LineRefusedByServer:
    case LineClosedByServer:
        lines.push_back(Cp1251("Сервер закрыл соединение, не ответив: чаще всего порт уже занят "
                               "другим клиентом. Закройте ту программу или подождите её "
                               "окончания; проверьте, сколько клиентов допускает сервер."));
        return;
    case LineLostByServer:
        lines.push_back(Cp1251("Сервер закрыл соединение во время обмена, хотя до того "
                               "отвечал: он перезапустился или сбился. Проверьте сервер и "
                               "сеть, затем прочитайте контроллер снова, прежде чем "
                               "записывать: команда могла остаться незавершённой."));
        return;
    case LineNegotiationTimeout:
        lines.push_back(Cp1251("Сервер не закончил согласование RFC 2217 в срок: если сеть "
                               "медленная (туннель, VPN), добавьте к адресу запас ответа "
                               "?timeout=МС (например ?timeout=2000); если на этом порту не "
                               "включён RFC 2217, включите его или пишите tcp://."));
        return;
    case LineEndlessNegotiation:
        lines.push_back(Cp1251("Сервер шлёт согласование, которому нет конца: на этом порту не "
                               "RFC 2217 или сервер неисправен. Проверьте адрес и порт; для "
                               "порта в сыром режиме пишите tcp://."));
        return;
    case LineNoPortControl:
        lines.push_back(Cp1251("Сервер не управляет портом по RFC 2217: включите RFC 2217 на "
                               "этом порту (в ser2net — telnet(rfc2217)) или, если порт "
                               "настроен на 19200 8N1 на самом преобразователе, пишите "
                               "tcp:// вместо rfc2217://."));
        return;
    case LineBadAddress:
        lines.push_back(Cp1251("Адрес пишется так: tcp://УЗЕЛ:ПОРТ, rfc2217://УЗЕЛ:ПОРТ или "
                               "modbus-tcp://УЗЕЛ[:ПОРТ]; после ? можно указать unit=N (для "
                               "modbus-tcp) и timeout=МС."));
        return;
    default:
        break;
    }
    // An unknown code on a connection that never opened adds nothing, so the advice is the first
    // line alone.
    if (lost) {
        lines.push_back(Cp1251("Соединение прервалось во время обмена: проверьте сеть и сервер, "
                               "затем прочитайте контроллер снова, прежде чем записывать: "
                               "команда могла остаться незавершённой."));
    }
}

} // namespace

std::vector<std::string> NetworkLineAdvice(int32_t port, const std::string& address, int error,
                                           bool timeout, bool lost) {
    // The first line always leads, whichever case follows.
    std::vector<std::string> lines{LineLine(port, address)};
    // A timeout takes precedence: error and lost are not consulted, since the connection itself
    // was working.
    if (timeout) {
        lines.push_back(Cp1251("Сервер на связи, но контроллер не ответил: проверьте линию RS-485 "
                               "за преобразователем, его настройки (19200 8N1, если он не "
                               "управляется по RFC 2217), адрес и питание контроллера."));
        lines.push_back(Cp1251("Если сеть медленная, добавьте к адресу запас ответа: "
                               "?timeout=МС (например ?timeout=1500)."));
        return lines;
    }
    AddByCode(address, error, lost, lines);
    return lines;
}

} // namespace dravik
