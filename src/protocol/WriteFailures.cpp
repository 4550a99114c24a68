#include "protocol/WriteFailures.h"

#include "base/Text.h"
#include "config/FilePath.h"

namespace dravik {
namespace {

std::string Joined(const std::vector<std::string>& parts) {
    std::string out;
    for (const std::string& part : parts) {
        out += (out.empty() ? "" : ", ") + part;
    }
    return out;
}

std::string PartsLine(const std::vector<std::string>& written,
                      const std::vector<std::string>& notWritten) {
    std::string line = Cp1251("Контроллер может теперь хранить часть новой конфигурации. "
                              "Записано: ") +
                       Joined(written);
    if (!notWritten.empty()) {
        line += Cp1251("; не записано: ") + Joined(notWritten);
    }
    return line + ".";
}

std::string CopyLine(const std::string& copy) {
    if (copy.empty()) {
        return Cp1251("Копия прежней конфигурации не сохранялась.");
    }
    return Cp1251("Прежняя конфигурация контроллера сохранена в файле ") + MessagePath(copy);
}

} // namespace

TPartialWrite::TPartialWrite(std::exception_ptr cause, const std::string& causeMessage,
                             bool cancelled, const std::vector<std::string>& written,
                             const std::vector<std::string>& notWritten, std::string copy)
    : Exception(WithFullStop(causeMessage) + "\r\n" + PartsLine(written, notWritten) + "\r\n" +
                CopyLine(copy)),
      Cause(std::move(cause)), Cancelled(cancelled), Copy(std::move(copy)) {}

} // namespace dravik
