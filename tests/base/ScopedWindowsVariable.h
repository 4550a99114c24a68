#pragma once

#include <cstdlib>
#include <optional>
#include <string>

namespace dravik::test {

// Sets or removes an environment variable of a Windows process for one test and puts back what
// was there; _putenv_s changes the C library's copy and the system's at once.
class TScopedWindowsVariable {
public:
    TScopedWindowsVariable(const char* name, const std::optional<std::string>& value) : Name(name) {
        if (const char* old = std::getenv(name)) {
            Previous = old;
        }
        Set(value);
    }
    ~TScopedWindowsVariable() { Set(Previous); }
    TScopedWindowsVariable(const TScopedWindowsVariable&) = delete;
    TScopedWindowsVariable& operator=(const TScopedWindowsVariable&) = delete;

private:
    void Set(const std::optional<std::string>& value) {
        _putenv_s(Name, value ? value->c_str() : ""); // an empty value removes the variable
    }

    const char* Name;
    std::optional<std::string> Previous;
};

// The locale variables as one test wants them: LANG as given, LC_ALL and LC_MESSAGES removed.
class TScopedLanguage {
public:
    explicit TScopedLanguage(const char* lang)
        : All("LC_ALL", std::nullopt), Messages("LC_MESSAGES", std::nullopt), Lang("LANG", lang) {}

private:
    TScopedWindowsVariable All;
    TScopedWindowsVariable Messages;
    TScopedWindowsVariable Lang;
};

} // namespace dravik::test
