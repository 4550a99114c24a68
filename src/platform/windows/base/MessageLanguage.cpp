#include "base/MessageLanguage.h"

#include "platform/windows/base/UserLanguage.h"

#include <array>
#include <cstdlib>
#include <windows.h>

namespace dravik {
namespace {

// How the names of the Russian locales begin: ru_RU.UTF-8, ru.
constexpr std::string_view RussianLocalePrefix = "ru";

// The variables that name the locale of messages, the first set one deciding, as POSIX reads
// them: a shell of a POSIX kind on Windows sets them, and a user may set them to choose.
constexpr std::array LocaleVariables{"LC_ALL", "LC_MESSAGES", "LANG"};

std::string_view LocaleFromEnvironment() {
    for (const char* name : LocaleVariables) {
        const char* value = std::getenv(name);
        if (value != nullptr && *value != '\0')
            return value;
    }
    return {};
}

} // namespace

TMessageLanguage MessageLanguageOf(std::string_view localeName, uint16_t desktopLanguage) {
    const bool russian = localeName.empty() ? PRIMARYLANGID(desktopLanguage) == LANG_RUSSIAN
                                            : localeName.starts_with(RussianLocalePrefix);
    return russian ? TMessageLanguage::Russian : TMessageLanguage::English;
}

TMessageLanguage UserMessageLanguage() {
    return MessageLanguageOf(LocaleFromEnvironment(), GetUserDefaultUILanguage());
}

// Texts inside the program are UTF-8 on Windows; the edge that writes them to the console
// converts them.
std::string InUserLanguage(std::string_view english, std::string_view russian) {
    return std::string(UserMessageLanguage() == TMessageLanguage::Russian ? russian : english);
}

} // namespace dravik
