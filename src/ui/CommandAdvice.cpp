#include "ui/CommandAdvice.h"

#include "base/Text.h"
#include "protocol/WriteFailures.h"

namespace dravik::ui {
namespace {

std::vector<std::string> CauseAdvice(const TPartialWrite& partial, int32_t port,
                                     const TPortResolver& resolver, const TAdviceHost& host) {
    try {
        std::rethrow_exception(partial.Cause);
    } catch (const std::exception& cause) {
        return FailureAdvice(cause, port, resolver, host);
    } catch (...) {
        return {};
    }
}

// "Вернуть прежнюю конфигурацию: ... выбрать копию <name>, ..., в COM<port> (<device>)."
std::string RestoreAdvice(const std::string& copy, int32_t port, const std::string& device) {
    const std::string name = copy.substr(copy.rfind('/') + 1);
    std::string target = Format("COM%d", port);
    if (!device.empty()) {
        target += " (" + Cp1251(device) + ")";
    }
    return Format(Cp1251("Вернуть прежнюю конфигурацию: «История» (Ctrl+H), выбрать копию %s, "
                         "«Открыть», затем «Записать» (F6) в %s."),
                  Cp1251(name).c_str(), target.c_str());
}

} // namespace

std::vector<std::string> CommandAdvice(const std::exception& failure, int32_t port,
                                       const TPortResolver& resolver, const TAdviceHost& host) {
    const auto* partial = dynamic_cast<const TPartialWrite*>(&failure);
    if (partial == nullptr) {
        return FailureAdvice(failure, port, resolver, host);
    }
    // The copy is useful only if the user knows the window's way back to it, into this
    // controller whatever port is chosen by then, and offered only when the write may have left
    // the controller part way: an unproven whole write is checked, not undone.
    std::vector<std::string> advice;
    if (!partial->Copy.empty() && !partial->Unproven) {
        advice.push_back(RestoreAdvice(partial->Copy, port, resolver ? resolver(port) : ""));
    }
    if (partial->Cause) {
        for (std::string& line : CauseAdvice(*partial, port, resolver, host)) {
            advice.push_back(std::move(line));
        }
    }
    return advice;
}

} // namespace dravik::ui
