/*
 * Gives the link's own failure codes their texts and tells them apart from system errno values,
 * which share the int codes a line returns.
 */
#include "link/LineErrors.h"

#include "base/SystemError.h"
#include "base/Text.h"

namespace dravik {

bool IsLineError(int code) {
    // The enumerators run without gaps from LineBadAddress to LineEndlessNegotiation, so this
    // range covers all of them; a code added after the last lies outside it.
    return code >= LineBadAddress && code <= LineEndlessNegotiation;
}

std::string LineErrorText(int code) {
    switch (code) {
    case LineBadAddress:
        return Cp1251("адрес линии не разобран");
    case LineNameNotFound:
        return Cp1251("имя узла не найдено");
    case LineClosedByServer:
        return Cp1251("сервер закрыл соединение");
    case LineRefusedByServer:
        return Cp1251("сервер отказал в соединении");
    case LineNoPortControl:
        return Cp1251("сервер не управляет портом по RFC 2217");
    case LineStalled:
        return Cp1251("адаптер не передал данные в линию за отведённое время");
    case LineLostByServer:
        return Cp1251("сервер закрыл соединение во время обмена");
    case LineNameUnanswered:
        return Cp1251("имя узла не удалось узнать: сервер имён не ответил");
    case LineNegotiationTimeout:
        return Cp1251("сервер не закончил согласование RFC 2217 в срок");
    case LineEndlessNegotiation:
        return Cp1251("сервер шлёт байты без конца, не закончив согласование RFC 2217");
    // Any other code goes to SystemText.
    default:
        return SystemText(code);
    }
}

} // namespace dravik
