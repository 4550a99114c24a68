#include "base/MessageLanguage.h"

#include <clocale>
#include <iconv.h>
#include <langinfo.h>
#include <locale.h>
#include <optional>

namespace dravik {
namespace {

// How the names of the Russian locales begin: ru_RU.UTF-8, ru_UA.KOI8-U, ru.
constexpr std::string_view RussianLocalePrefix = "ru";
// The code set the program's texts are written in.
constexpr const char* TextCodeSet = "UTF-8";

// The name setlocale resolves from the environment for LC_MESSAGES; empty when that locale is not
// installed.
std::string UserMessagesLocale() {
    const char* current = std::setlocale(LC_MESSAGES, nullptr);
    const std::string previous = current != nullptr ? current : "C";
    const char* user = std::setlocale(LC_MESSAGES, "");
    std::string name = user != nullptr ? user : "";
    std::setlocale(LC_MESSAGES, previous.c_str());
    return name;
}

// The code set of the user's LC_CTYPE locale, as the environment names it; empty when that
// locale is not installed. Asked of a locale object of its own, so that the process's stays.
std::string UserCodeSet() {
    const locale_t user = ::newlocale(LC_CTYPE_MASK, "", nullptr);
    if (user == nullptr) {
        return {};
    }
    std::string codeSet = ::nl_langinfo_l(CODESET, user);
    ::freelocale(user);
    return codeSet;
}

// The text in the user's code set, or nothing when a character of it cannot be written there (the
// C locale's ASCII) or the code set has no converter.
std::optional<std::string> InUserCodeSet(std::string_view utf8) {
    const std::string codeSet = UserCodeSet();
    if (codeSet == TextCodeSet) {
        return std::string(utf8);
    }
    if (codeSet.empty()) {
        return std::nullopt;
    }
    const iconv_t converter = ::iconv_open(codeSet.c_str(), TextCodeSet);
    if (converter == reinterpret_cast<iconv_t>(-1)) { // NOLINT(performance-no-int-to-ptr)
        return std::nullopt;
    }
    // No locale's code set takes more than four bytes for a character.
    std::string out(utf8.size() * 4, '\0');
    char* in = const_cast<char*>(utf8.data());
    size_t inLeft = utf8.size();
    char* written = out.data();
    size_t outLeft = out.size();
    const size_t done = ::iconv(converter, &in, &inLeft, &written, &outLeft);
    ::iconv_close(converter);
    if (done == static_cast<size_t>(-1) || inLeft != 0) {
        return std::nullopt;
    }
    out.resize(out.size() - outLeft);
    return out;
}

} // namespace

TMessageLanguage UserMessageLanguage() {
    return UserMessagesLocale().starts_with(RussianLocalePrefix) ? TMessageLanguage::Russian
                                                                 : TMessageLanguage::English;
}

std::string InUserLanguage(std::string_view english, std::string_view russian) {
    if (UserMessageLanguage() == TMessageLanguage::Russian) {
        if (std::optional<std::string> text = InUserCodeSet(russian)) {
            return *text;
        }
    }
    return std::string(english);
}

} // namespace dravik
