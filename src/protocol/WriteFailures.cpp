/*
 * Builds the message of a partial write as three lines joined by LineBreak: the cause's message
 * ended with a full stop, then what became of the parts, then where the previous configuration's
 * copy is. The middle line is either the grouped written, unconfirmed and not written lists or,
 * when every block was acknowledged, a note that only the read-back failed.
 */
#include "protocol/WriteFailures.h"

#include "base/Text.h"
#include "config/FilePath.h"

#include <utility>

namespace dravik {
namespace {

// An empty list gives an empty string; ", " goes only between parts.
std::string Joined(const std::vector<std::string>& parts) {
    std::string out;
    for (const std::string& part : parts) {
        out += (out.empty() ? "" : ", ") + part;
    }
    return out;
}

// One group of parts with its lead, capitalised when it begins the list.
struct TPartGroup {
    const char* First;
    const char* Later;
    // A reference into the TWriteParts being formatted, so a group lives no longer than that call.
    const std::vector<std::string>& Names;
};

// "Записано: маска, пороги; не подтверждено: скрипт.", leaving out the empty groups.
std::string PartsLine(const TWriteParts& parts) {
    std::string line = Cp1251("Контроллер может теперь хранить часть новой конфигурации.");
    const TPartGroup groups[] = {{"Записано: ", "записано: ", parts.Written},
                                 {"Не подтверждено: ", "не подтверждено: ", parts.Unconfirmed},
                                 {"Не записано: ", "не записано: ", parts.NotWritten}};
    std::string listed;
    for (const TPartGroup& group : groups) {
        if (!group.Names.empty()) {
            // The first non-empty group gets the capitalised lead, later ones "; " and the
            // lowercase lead: Written {маска} with NotWritten {скрипт} gives "Записано: маска; не
            // записано: скрипт".
            listed += listed.empty() ? Cp1251(group.First) : "; " + Cp1251(group.Later);
            listed += Joined(group.Names);
        }
    }
    // With all three groups empty the line is the opening sentence alone, without a trailing full
    // stop added.
    return listed.empty() ? line : line + " " + listed + ".";
}

// Every part acknowledged, the read-back that proves them not made.
std::string UnprovenLine(const TWriteParts& parts) {
    return Cp1251("Контроллер подтвердил запись каждой части (") + Joined(parts.Written) +
           Cp1251("), но проверить её не удалось. Сравните конфигурацию с контроллером позже: "
                  "«Сравнить» в окне или dravik_cli verify.");
}

std::string CopyLine(const std::string& copy) {
    // An empty path is the Copy field's "none was kept".
    if (copy.empty()) {
        return Cp1251("Копия прежней конфигурации не сохранялась.");
    }
    return Cp1251("Прежняя конфигурация контроллера сохранена в файле ") + MessagePath(copy);
}

} // namespace

// Acknowledged both chooses UnprovenLine for the message and sets Unproven; PartWay uses the
// grouped lists.
TPartialWrite::TPartialWrite(std::exception_ptr cause, const std::string& causeMessage,
                             bool cancelled, const TWriteParts& parts, std::string copy,
                             TWriteReach reach)
    : Exception(WithFullStop(causeMessage) + LineBreak +
                (reach == TWriteReach::Acknowledged ? UnprovenLine(parts) : PartsLine(parts)) +
                LineBreak + CopyLine(copy)),
      Cause(std::move(cause)), Cancelled(cancelled), Copy(std::move(copy)),
      Unproven(reach == TWriteReach::Acknowledged) {
}

} // namespace dravik
