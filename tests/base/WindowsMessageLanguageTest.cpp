// The user's language on Windows: a locale named in the environment, else the desktop's language.
#include "base/MessageLanguage.h"
#include "base/ScopedWindowsVariable.h"
#include "platform/windows/base/UserLanguage.h"

#include <windows.h>

#include <gtest/gtest.h>

namespace dravik::test {
namespace {

// These are Windows language identifiers, each of which packs a primary language and a
// sublanguage; they stand in for what the desktop reports.
constexpr uint16_t RussianDesktop = MAKELANGID(LANG_RUSSIAN, SUBLANG_RUSSIAN_RUSSIA);
constexpr uint16_t EnglishDesktop = MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US);
constexpr uint16_t UkrainianDesktop = MAKELANGID(LANG_UKRAINIAN, SUBLANG_UKRAINIAN_UKRAINE);

TEST(WindowsMessageLanguage, ALocaleNamedInTheEnvironmentWinsOverTheDesktop) {
    struct Case {
        const char* Locale;
        uint16_t Desktop;
        TMessageLanguage Language;
    };
    // With an empty locale the desktop decides: Russian gives Russian, while English and Ukrainian
    // give English. A named locale decides alone by its language part, so "ru" with or without
    // territory and code set gives Russian, and "C" or an English locale gives English even on a
    // Russian desktop.
    for (const Case& c : {Case{"", RussianDesktop, TMessageLanguage::Russian},
                          Case{"", EnglishDesktop, TMessageLanguage::English},
                          Case{"", UkrainianDesktop, TMessageLanguage::English},
                          Case{"ru_RU.UTF-8", EnglishDesktop, TMessageLanguage::Russian},
                          Case{"ru", EnglishDesktop, TMessageLanguage::Russian},
                          Case{"C", RussianDesktop, TMessageLanguage::English},
                          Case{"en_US.UTF-8", RussianDesktop, TMessageLanguage::English}}) {
        // The desktop identifier is printed as a number, since it is a plain uint16_t.
        SCOPED_TRACE(std::string(c.Locale) + " on " + std::to_string(c.Desktop));
        EXPECT_EQ(MessageLanguageOf(c.Locale, c.Desktop), c.Language);
    }
}

TEST(WindowsMessageLanguage, ReadsTheVariablesInPosixOrderAndSpeaksUtf8) {
    constexpr const char* English = "Usage: program";
    constexpr const char* Russian = "Использование: program";
    struct Case {
        const char* All;
        const char* Messages;
        const char* Lang;
        const char* Text;
    };
    // LC_ALL outranks LC_MESSAGES, which outranks LANG, and an empty variable passes the choice
    // down. "C" in LC_ALL gives English over a Russian LANG, while a Russian LC_ALL overrides "C"
    // in the other two.
    for (const Case& c :
         {Case{"", "", "ru_RU.UTF-8", Russian}, Case{"C", "", "ru_RU.UTF-8", English},
          Case{"", "ru_RU.UTF-8", "en_US.UTF-8", Russian},
          Case{"ru_RU.UTF-8", "C", "C", Russian}}) {
        SCOPED_TRACE(std::string(c.All) + "|" + c.Messages + "|" + c.Lang);
        // Every case sets all three variables, the empty ones included, so that no value from the
        // surrounding environment or an earlier case takes part.
        const TScopedWindowsVariable all("LC_ALL", c.All);
        const TScopedWindowsVariable messages("LC_MESSAGES", c.Messages);
        const TScopedWindowsVariable lang("LANG", c.Lang);
        // The Russian text must come back byte for byte as the UTF-8 literal, with no conversion
        // to a code page.
        EXPECT_EQ(InUserLanguage(English, Russian), c.Text);
    }
}

} // namespace
} // namespace dravik::test
