#include "JsonText.h"

#include "Utf8Text.h"

#include <cstdio>

namespace dravik::cli {
namespace {

constexpr char32_t ReplacementCode = 0xFFFD;

std::string Escaped(char32_t code) {
    char escaped[8];
    std::snprintf(escaped, sizeof escaped, "\\u%04x", static_cast<unsigned>(code));
    return escaped;
}

} // namespace

std::string JsonString(std::string_view utf8) {
    std::string json = "\"";
    while (!utf8.empty()) {
        const size_t length = Utf8CharLength(utf8);
        const char32_t code = length == 0 ? ReplacementCode : Utf8Code(utf8, length);
        if (code == '"' || code == '\\') {
            json += '\\';
            json += static_cast<char>(code);
        } else if (IsControlCode(code) || length == 0) {
            json += Escaped(code); // a byte that begins no character is said as U+FFFD
        } else {
            json += utf8.substr(0, length);
        }
        // An invalid byte advances by exactly one, so the loop always makes progress and resumes
        // at the next byte.
        utf8.remove_prefix(length == 0 ? 1 : length);
    }
    return json + "\"";
}

} // namespace dravik::cli
