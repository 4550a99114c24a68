/*
 * Checks that UserMessageLanguage and InUserLanguage follow the POSIX locale variables for
 * messages, and that asking leaves the process locale unchanged. ScopedLocaleEnvironment clears
 * all four variables and sets only a case's own for the life of one case, then puts the earlier
 * values back. The table test is skipped where the Russian locale cannot be made.
 */
#include "base/MessageLanguage.h"

#include <clocale>
#include <cstdlib>
#include <locale.h>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace dravik {
namespace {

// The variables POSIX reads for the locale of messages and of characters.
const std::vector<std::string> LocaleVariables = {"LC_ALL", "LC_MESSAGES", "LC_CTYPE", "LANG"};

// These variables, and no others of them, for the life of the object.
class ScopedLocaleEnvironment {
public:
    // Each previous value is recorded before it is removed. Unset is kept as nullopt, so the
    // destructor can tell unset apart from set.
    explicit ScopedLocaleEnvironment(const std::map<std::string, std::string>& set) {
        for (const std::string& name : LocaleVariables) {
            const char* value = std::getenv(name.c_str());
            Previous[name] = value != nullptr ? std::optional<std::string>(value) : std::nullopt;
            ::unsetenv(name.c_str());
        }
        // Applied after clearing, so a case that names only LANG sees no LC_ALL left over from the
        // test's own environment.
        for (const auto& [name, value] : set) {
            ::setenv(name.c_str(), value.c_str(), 1);
        }
    }
    ~ScopedLocaleEnvironment() {
        for (const auto& [name, value] : Previous) {
            if (value) {
                ::setenv(name.c_str(), value->c_str(), 1);
            } else {
                ::unsetenv(name.c_str());
            }
        }
    }
    ScopedLocaleEnvironment(const ScopedLocaleEnvironment&) = delete;
    ScopedLocaleEnvironment& operator=(const ScopedLocaleEnvironment&) = delete;

private:
    std::map<std::string, std::optional<std::string>> Previous;
};

bool RussianGenerated() {
    // newlocale gives null when ru_RU.UTF-8 is not generated. Only its existence matters here, so
    // it is freed at once.
    const locale_t russian = ::newlocale(LC_ALL_MASK, "ru_RU.UTF-8", nullptr);
    if (russian == nullptr) {
        return false;
    }
    ::freelocale(russian);
    return true;
}

constexpr const char* English = "Usage: program";
constexpr const char* Russian = "Использование: program";

struct TCase {
    std::map<std::string, std::string> Environment;
    TMessageLanguage Language;
    const char* Text;
};

TEST(MessageLanguage, FollowsTheLocaleOfMessagesAsPosixResolvesIt) {
    if (!RussianGenerated()) {
        GTEST_SKIP() << "ru_RU.UTF-8 is not generated (scripts/install-deps.sh does it)";
    }
    // The last case has LC_MESSAGES Russian but LANG=C, so LC_CTYPE resolves to C. The language is
    // Russian, yet the text is English because the code set lacks Cyrillic.
    const std::vector<TCase> cases = {
        {{{"LANG", "ru_RU.UTF-8"}}, TMessageLanguage::Russian, Russian},
        {{{"LC_ALL", "ru_RU.UTF-8"}, {"LANG", "en_US.UTF-8"}}, TMessageLanguage::Russian, Russian},
        {{{"LC_MESSAGES", "ru_RU.UTF-8"}, {"LANG", "en_US.UTF-8"}},
         TMessageLanguage::Russian,
         Russian},
        // LC_ALL wins over the others.
        {{{"LC_ALL", "C"}, {"LANG", "ru_RU.UTF-8"}}, TMessageLanguage::English, English},
        {{{"LC_MESSAGES", "C"}, {"LANG", "ru_RU.UTF-8"}}, TMessageLanguage::English, English},
        {{{"LANG", "en_US.UTF-8"}}, TMessageLanguage::English, English},
        {{}, TMessageLanguage::English, English},
        // A Russian locale that is not installed is the C locale.
        {{{"LANG", "ru_XX.UTF-8"}}, TMessageLanguage::English, English},
        // Russian messages, but characters of a code set without Cyrillic: the English text.
        {{{"LC_MESSAGES", "ru_RU.UTF-8"}, {"LANG", "C"}}, TMessageLanguage::Russian, English},
    };
    for (const TCase& c : cases) {
        // The cases have no names. A trace such as "LANG=ru_RU.UTF-8 " identifies a failing case
        // instead.
        std::string shown;
        for (const auto& [name, value] : c.Environment) {
            shown += name + "=" + value + " ";
        }
        SCOPED_TRACE(shown);
        const ScopedLocaleEnvironment environment(c.Environment);
        EXPECT_EQ(UserMessageLanguage(), c.Language);
        EXPECT_EQ(InUserLanguage(English, Russian), c.Text);
    }
}

TEST(MessageLanguage, LeavesTheProcessLocaleAsItWas) {
    // Copied into a string because a later setlocale call may overwrite the text its returned
    // pointer shows.
    const std::string before = std::setlocale(LC_ALL, nullptr);
    const ScopedLocaleEnvironment environment(
        std::map<std::string, std::string>{{"LANG", "ru_RU.UTF-8"}});
    InUserLanguage(English, Russian);
    EXPECT_EQ(std::setlocale(LC_ALL, nullptr), before);
}

} // namespace
} // namespace dravik
