#pragma once

#include <cstdlib>
#include <optional>
#include <string>

namespace dravik::test {

// Sets or unsets an environment variable for one test and puts back what was there.
class TScopedVariable {
public:
    TScopedVariable(const char* name, const std::optional<std::string>& value) : Name(name) {
        if (const char* old = std::getenv(name)) {
            Previous = old;
        }
        Set(value);
    }
    ~TScopedVariable() { Set(Previous); }
    TScopedVariable(const TScopedVariable&) = delete;
    TScopedVariable& operator=(const TScopedVariable&) = delete;

private:
    void Set(const std::optional<std::string>& value) {
        if (value) {
            ::setenv(Name, value->c_str(), 1);
        } else {
            ::unsetenv(Name);
        }
    }

    const char* Name;
    std::optional<std::string> Previous;
};

} // namespace dravik::test
