/*
 * Makes outside text fit for a terminal: Printable steps through it a character at a time,
 * Utf8CharLength checks each against the lead byte's rules from LeadOf, Utf8Code decodes it, and
 * IsControlCode decides whether it is replaced.
 */
#include "Utf8Text.h"

#include <cstdint>

namespace dravik::cli {
namespace {

constexpr char32_t LastControl = 0x1F;
constexpr char32_t Delete = 0x7F;
constexpr char32_t FirstC1 = 0x80;
constexpr char32_t LastC1 = 0x9F;

uint8_t Byte(std::string_view text, size_t at) {
    return static_cast<uint8_t>(text[at]);
}

bool IsContinuation(std::string_view text, size_t at) {
    return at < text.size() && (Byte(text, at) & 0xC0) == 0x80;
}

// The length a lead byte announces and the range its second byte must fall in, which rules out
// overlong forms, surrogates and codes above U+10FFFF.
struct TLead {
    size_t Length = 0;
    uint8_t Low = 0x80;
    uint8_t High = 0xBF;
};

// Length 0 for continuation bytes, C0, C1 and F5 to FF; after E0 the next byte must be A0 or more
// and after F0 90 or more (no overlong forms), after ED at most 9F (no surrogates), after F4 at
// most 8F (nothing above U+10FFFF).
TLead LeadOf(uint8_t byte) {
    if (byte < 0x80) {
        return {1};
    }
    if (byte >= 0xC2 && byte <= 0xDF) {
        return {2};
    }
    if (byte >= 0xE0 && byte <= 0xEF) {
        return {3, static_cast<uint8_t>(byte == 0xE0 ? 0xA0 : 0x80),
                static_cast<uint8_t>(byte == 0xED ? 0x9F : 0xBF)};
    }
    if (byte >= 0xF0 && byte <= 0xF4) {
        return {4, static_cast<uint8_t>(byte == 0xF0 ? 0x90 : 0x80),
                static_cast<uint8_t>(byte == 0xF4 ? 0x8F : 0xBF)};
    }
    return {};
}

} // namespace

bool IsControlCode(char32_t code) {
    return code <= LastControl || code == Delete || (code >= FirstC1 && code <= LastC1);
}

size_t Utf8CharLength(std::string_view text) {
    if (text.empty()) {
        return 0;
    }
    const TLead lead = LeadOf(Byte(text, 0));
    if (lead.Length <= 1) {
        return lead.Length;
    }
    // Text shorter than the lead announces, a character cut at the end, gives 0.
    if (text.size() < lead.Length || Byte(text, 1) < lead.Low || Byte(text, 1) > lead.High) {
        return 0;
    }
    for (size_t i = 2; i < lead.Length; ++i) {
        if (!IsContinuation(text, i)) {
            return 0;
        }
    }
    return lead.Length;
}

char32_t Utf8Code(std::string_view text, size_t length) {
    // Length must be 1 to 4 as Utf8CharLength gives it; D0 9F gives 0x10 << 6 | 0x1F = U+041F.
    static constexpr uint8_t LeadBits[] = {0, 0x7F, 0x1F, 0x0F, 0x07};
    char32_t code = Byte(text, 0) & LeadBits[length];
    for (size_t i = 1; i < length; ++i) {
        code = code << 6 | (Byte(text, i) & 0x3F);
    }
    return code;
}

std::string Printable(std::string_view text) {
    std::string out;
    while (!text.empty()) {
        const size_t length = Utf8CharLength(text);
        if (length == 0 || IsControlCode(Utf8Code(text, length))) {
            out += Replacement;
        } else {
            out += text.substr(0, length);
        }
        // A byte that begins no character becomes one U+FFFD and only it is skipped, so the next
        // byte is tried as a lead.
        text.remove_prefix(length == 0 ? 1 : length);
    }
    return out;
}

} // namespace dravik::cli
