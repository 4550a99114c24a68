#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace dravik::cli {

// The bytes of the well-formed UTF-8 character at the start of text, 0 when none begins there
// (a stray or cut byte, an overlong form, a surrogate, a code above U+10FFFF).
size_t Utf8CharLength(std::string_view text);

// The code of a well-formed UTF-8 character of length bytes.
char32_t Utf8Code(std::string_view text, size_t length);

// Whether a code is a control character: C0, DEL or C1.
bool IsControlCode(char32_t code);

// "\xEF\xBF\xBD", U+FFFD: what stands for a byte or character that cannot be shown.
inline constexpr std::string_view Replacement = "\xEF\xBF\xBD";

// A text from outside (a file's name, a comment someone wrote) as a terminal may show it: every
// byte that begins no UTF-8 character and every control character (C0, DEL, C1), which could
// move the cursor or retitle the window, becomes U+FFFD.
std::string Printable(std::string_view text);

} // namespace dravik::cli
