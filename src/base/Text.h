#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>

namespace dravik {

// CR LF: how the core's messages part their lines, and how the link log and the files it writes
// end theirs.
inline constexpr char LineBreak[] = "\r\n";

// A byte as two upper-case hexadecimal digits ("0A"), as the link log and the script show them.
void AppendHexByte(std::string& text, uint8_t byte);

// Core texts are Windows-1251 bytes. Russian literals are written once, readable, in UTF-8 and
// turned into Windows-1251 here; nothing else in the core converts.
std::string Cp1251(std::string_view utf8);

// A text of the system (an error text) in the code set of the process's locale, turned into
// Windows-1251; characters the code page lacks become "?". On Windows that code set is UTF-8:
// what the system gives in UTF-16 is kept as UTF-8 inside the program.
std::string LocaleToCp1251(std::string_view text);

// A name the system keeps as bytes (a process's command name) in Windows-1251: from the locale's
// code set, or from UTF-8 where the locale's is plain ASCII ("C", "POSIX"), since such names are
// written by programs of UTF-8 desktops whatever the locale of the reader.
// On Windows such a name is UTF-8 like every other.
std::string NameToCp1251(std::string_view name);

// For the edges that talk to a UTF-8 world (the command line, tests).
std::string Cp1251ToUtf8(std::string_view cp1251);

// An argument of a message template: an integer no wider than int, or a C string. Anything else
// (a std::string, a string_view, a 64-bit count, a float) does not compile.
template <typename T>
concept FormatArgument = (std::is_integral_v<T> && !std::is_same_v<T, bool> &&
                          sizeof(T) <= sizeof(int)) ||
                         std::is_same_v<T, const char*> || std::is_same_v<T, char*>;

class TFormatArgument {
public:
    template <typename T>
    requires std::is_integral_v<T>
    explicit TFormatArgument(T value) : Integer(static_cast<int64_t>(value)) {}
    explicit TFormatArgument(const char* text) : Text(text != nullptr ? text : ""), IsText(true) {}

    int64_t Integer = 0;
    const char* Text = nullptr;
    bool IsText = false;
};

// Applies a template to arguments already checked for their kind. A conversion whose argument is
// missing or of the other kind is copied as it stands, so a wrong call shows, never misbehaves.
std::string FormatArguments(std::string_view pattern, std::span<const TFormatArgument> arguments);

// printf-style formatting into a std::string; the templates are the system's own ("%d", "%2d",
// "%s", "%02X"), applied to Windows-1251 bytes. Texts go in as c_str().
template <FormatArgument... Args>
std::string Format(std::string_view pattern, Args... args) {
    const std::array<TFormatArgument, sizeof...(Args)> arguments{TFormatArgument(args)...};
    return FormatArguments(pattern, arguments);
}

// Text from outside as it stands inside a message: a NUL byte, which would end the message there,
// is written as the escape "\0", so the bytes after it stay visible.
std::string Shown(std::string_view text);

// A message as the user sees it: a final "." is added when the last character is above ".", so
// "Таймаут" gets one and "...)" or a line break does not.
std::string WithFullStop(const std::string& message);

// Raises dravik::Exception with the message.
[[noreturn]] void Raise(const std::string& message);

} // namespace dravik
