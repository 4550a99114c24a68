#pragma once

#include <string>
#include <string_view>

namespace dravik {

// What the programs print for a shell (--help) is in the user's language: Russian under a
// Russian locale, English otherwise. The window speaks Russian whatever the locale; a terminal
// reached over ssh may be anyone's, and an English help there stays readable and greppable.

enum class TMessageLanguage { English, Russian };

// The language of the user's messages, as POSIX resolves the locale of LC_MESSAGES from the
// environment (LC_ALL, then LC_MESSAGES, then LANG): Russian when that locale's name starts with
// "ru", English for any other name, the C locale and a locale that is not installed. The
// process's own locale is left as it was. On Windows a locale named in those variables decides
// the same way; without one, the language of the user's desktop does.
TMessageLanguage UserMessageLanguage();

// The text in the user's language: russian (written in UTF-8) in the code set of the user's
// LC_CTYPE locale when the language is Russian and that code set can write it; english otherwise.
// On Windows the Russian text stays UTF-8, the code set of every text inside the program there.
std::string InUserLanguage(std::string_view english, std::string_view russian);

} // namespace dravik
