#pragma once

#include <string>

namespace dravik::test {

// How many times part occurs in text, overlapping ones counted: the lines of a link log that say
// the same ("Дубль", "Завершено").
inline int Count(const std::string& text, const std::string& part) {
    int count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
        ++count;
    }
    return count;
}

} // namespace dravik::test
