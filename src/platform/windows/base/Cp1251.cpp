#include "base/Text.h"
#include "platform/windows/base/WideText.h"

#include <optional>
#include <windows.h>

namespace dravik {
namespace {

constexpr UINT Windows1251 = 1251;
// What stands for a character the code page lacks, as on Linux.
constexpr char Unmappable = '?';

// The one Windows-1251 byte without a character: kept as the C1 control of the same number, as
// the desktop's own conversion does, so that every byte survives a trip through Unicode; said
// here rather than left to the code page's table.
constexpr unsigned char UnassignedByte = 0x98;
constexpr wchar_t UnassignedCharacter = 0x0098;

bool IsContinuation(char c) {
    return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

// How many bytes a UTF-8 character that begins with the byte takes; 1 for a byte that begins none.
size_t CharacterLength(char lead) {
    const auto byte = static_cast<unsigned char>(lead);
    if ((byte & 0xE0) == 0xC0)
        return 2;
    if ((byte & 0xF0) == 0xE0)
        return 3;
    if ((byte & 0xF8) == 0xF0)
        return 4;
    return 1;
}

// One UTF-8 character as its Windows-1251 byte; nothing when it is malformed or the code page
// lacks it (no best fit: "é" is not "e").
std::optional<char> CharacterToCp1251(std::string_view character) {
    wchar_t wide[2] = {};
    const int units = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, character.data(),
                                          static_cast<int>(character.size()), wide, 2);
    if (units != 1) // malformed, or past the one UTF-16 unit that every Windows-1251 character has
        return std::nullopt;
    if (wide[0] == UnassignedCharacter)
        return static_cast<char>(UnassignedByte);
    char byte = Unmappable;
    BOOL defaulted = FALSE;
    const int written = WideCharToMultiByte(Windows1251, WC_NO_BEST_FIT_CHARS, wide, 1, &byte, 1,
                                            nullptr, &defaulted);
    if (written != 1 || defaulted)
        return std::nullopt;
    return byte;
}

} // namespace

// Character by character, so that what the code page refuses becomes one "?" the way it does on
// Linux: a character it lacks, or a malformed one with the continuation bytes after it.
std::string Cp1251(std::string_view utf8) {
    std::string out;
    out.reserve(utf8.size());
    size_t at = 0;
    while (at < utf8.size()) {
        if (static_cast<unsigned char>(utf8[at]) < 0x80) {
            out += utf8[at++];
            continue;
        }
        const std::string_view character = utf8.substr(at, CharacterLength(utf8[at]));
        if (const std::optional<char> byte = CharacterToCp1251(character)) {
            out += *byte;
            at += character.size();
            continue;
        }
        out += Unmappable;
        ++at;
        while (at < utf8.size() && IsContinuation(utf8[at]))
            ++at;
    }
    return out;
}

std::string Cp1251ToUtf8(std::string_view cp1251) {
    if (cp1251.empty())
        return {};
    // A single-byte code page of the Basic Multilingual Plane: one UTF-16 unit a byte.
    const int size = static_cast<int>(cp1251.size());
    std::wstring wide(cp1251.size(), L'\0');
    MultiByteToWideChar(Windows1251, 0, cp1251.data(), size, wide.data(), size);
    for (size_t i = 0; i < cp1251.size(); ++i)
        if (static_cast<unsigned char>(cp1251[i]) == UnassignedByte)
            wide[i] = UnassignedCharacter;
    return WideToUtf8(wide);
}

// The program keeps the system's texts as UTF-8 (converted from the UTF-16 of the W calls).
std::string LocaleToCp1251(std::string_view text) {
    return Cp1251(text);
}

std::string NameToCp1251(std::string_view name) {
    return Cp1251(name);
}

} // namespace dravik
