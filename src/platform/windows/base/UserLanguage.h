#pragma once

#include "base/MessageLanguage.h"

#include <cstdint>
#include <string_view>

namespace dravik {

// The language of the user's messages on Windows: a locale named in the environment (LC_ALL, then
// LC_MESSAGES, then LANG, the first that is set and not empty) decides as on Linux, Russian when
// its name starts with "ru"; without one, the language of the user's desktop (a LANGID of
// GetUserDefaultUILanguage) decides. localeName is empty when no variable names a locale.
TMessageLanguage MessageLanguageOf(std::string_view localeName, uint16_t desktopLanguage);

} // namespace dravik
