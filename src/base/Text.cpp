/*
 * Formats printf-style templates one conversion at a time: each is read, checked against its
 * argument's kind and rendered alone by snprintf with a length modifier fitting the value passed,
 * and anything unmatched is copied unchanged. Also escapes NULs, adds full stops, writes hex bytes
 * and raises exceptions.
 */
#include "base/Text.h"

#include "base/Exception.h"

#include <cstdio>

namespace dravik {
namespace {

constexpr std::string_view Flags = "-+ #0";
// The letters that take an integer argument; 's' alone takes text.
constexpr std::string_view IntegerConversions = "diouxXc";

// One conversion of a template: "%", flags, width, precision and the conversion letter.
struct TConversion {
    std::string_view Written; // the whole conversion as written
    char Letter = 0;          // 0 when the template ends inside the conversion
};

// Skips flags, then width and precision digits and dots; the next byte is the letter, and no
// length modifier is read. Example: "%-8.3s" at 0 gives Written "%-8.3s", Letter 's'.
TConversion ReadConversion(std::string_view pattern, size_t at) {
    size_t end = at + 1;
    while (end < pattern.size() && Flags.find(pattern[end]) != std::string_view::npos) {
        ++end;
    }
    const auto isDigitOrDot = [](char c) { return (c >= '0' && c <= '9') || c == '.'; };
    while (end < pattern.size() && isDigitOrDot(pattern[end])) {
        ++end;
    }
    // The template ends inside the conversion: Written runs to the end and Letter is 0.
    if (end >= pattern.size()) {
        return {pattern.substr(at), 0};
    }
    return {pattern.substr(at, end - at + 1), pattern[end]};
}

// Formats one conversion with one argument of the matching kind; the types passed to snprintf
// always agree with the letter, whatever the template says.
std::string FormatOne(const TConversion& c, const TFormatArgument& argument) {
    // Everything but the letter, which each branch puts back with a length modifier matching the
    // type it passes.
    const std::string prefix(c.Written.substr(0, c.Written.size() - 1));
    char buffer[64];
    if (c.Letter == 's') {
        const std::string single = prefix + 's';
        // The first call only measures; the extra byte holds snprintf's terminator and is cut off
        // after.
        const int size = std::snprintf(nullptr, 0, single.c_str(), argument.Text);
        std::string out(static_cast<size_t>(size > 0 ? size : 0) + 1, '\0');
        std::snprintf(out.data(), out.size(), single.c_str(), argument.Text);
        out.resize(out.size() - 1);
        return out;
    }
    if (c.Letter == 'd' || c.Letter == 'i') {
        const std::string single = prefix + "lld";
        std::snprintf(buffer, sizeof buffer, single.c_str(),
                      static_cast<long long>(argument.Integer));
    } else if (c.Letter == 'c') {
        const std::string single = prefix + 'c';
        std::snprintf(buffer, sizeof buffer, single.c_str(), static_cast<int>(argument.Integer));
    } else {
        // An unsigned rendering shows the argument's own width, as printf shows an int.
        const std::string single = prefix + "ll" + c.Letter;
        // Through unsigned first, so -1 under "%X" prints FFFFFFFF, not sixteen F digits.
        const auto value = static_cast<unsigned long long>(static_cast<unsigned>(argument.Integer));
        std::snprintf(buffer, sizeof buffer, single.c_str(), value);
    }
    return buffer;
}

bool Matches(char letter, const TFormatArgument& argument) {
    if (letter == 's') {
        return argument.IsText;
    }
    // Letter 0 never matches, so a cut-off conversion takes no argument.
    return !argument.IsText && letter != 0 &&
           IntegerConversions.find(letter) != std::string_view::npos;
}

} // namespace

std::string FormatArguments(std::string_view pattern, std::span<const TFormatArgument> arguments) {
    std::string out;
    out.reserve(pattern.size());
    size_t next = 0;
    for (size_t i = 0; i < pattern.size(); ++i) {
        if (pattern[i] != '%') {
            out += pattern[i];
            continue;
        }
        const TConversion c = ReadConversion(pattern, i);
        i += c.Written.size() - 1;
        // Only "%%" itself prints a percent sign; "%5%" matches no argument and is copied.
        if (c.Letter == '%' && c.Written.size() == 2) {
            out += '%';
        } else if (next < arguments.size() && Matches(c.Letter, arguments[next])) {
            out += FormatOne(c, arguments[next++]);
        } else {
            out += c.Written;
        }
    }
    return out;
}

std::string Shown(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        out += c == '\0' ? std::string_view("\\0") : std::string_view(&c, 1);
    }
    return out;
}

std::string WithFullStop(const std::string& message) {
    // Compared unsigned, so a last Windows-1251 letter above 127 also gets a full stop.
    if (!message.empty() && static_cast<unsigned char>(message.back()) > '.') {
        return message + '.';
    }
    return message;
}

void AppendHexByte(std::string& text, uint8_t byte) {
    static constexpr char Digits[] = "0123456789ABCDEF";
    // High nibble first: 0xF3 gives "F3".
    text += Digits[byte >> 4];
    text += Digits[byte & 0x0F];
}

void Raise(const std::string& message) {
    throw Exception(message);
}

} // namespace dravik
