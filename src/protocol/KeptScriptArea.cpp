#include "protocol/KeptScriptArea.h"

#include "base/IntegerText.h"
#include "base/Text.h"

#include <optional>

namespace dravik {
namespace {

constexpr int FirstLine = 0;
constexpr bool Hexadecimal = true;
constexpr const char* DamagedArea = "Область скрипта в файле (scriptarea) повреждена. Удалите "
                                    "элемент scriptarea из файла, чтобы записать строки скрипта";

// The bytes of a kept area's text: line breaks and blanks between the digits are passed over.
std::optional<TScriptArea> AreaBytes(const std::string& text) {
    TScriptArea area{};
    size_t digits = 0;
    for (const char c : text) {
        if (c == ' ' || c == '\t' || c == '\r' || c == '\n') {
            continue;
        }
        const int value = DigitValue(c, Hexadecimal);
        if (value < 0 || digits >= 2 * area.size()) {
            return std::nullopt;
        }
        uint8_t& byte = area[digits / 2];
        byte = static_cast<uint8_t>(byte * 16 + value);
        ++digits;
    }
    return digits == 2 * area.size() ? std::optional(area) : std::nullopt;
}

// The lines the area gives before its fault, or nothing when it decodes in full.
std::optional<TScriptLines> LinesBeforeFault(const TScriptArea& area) {
    TScriptLines lines;
    try {
        DecodeScript(area, lines);
    } catch (const TScriptDecodeError&) {
        return lines;
    }
    return std::nullopt;
}

} // namespace

std::string ScriptAreaText(const TScriptArea& area) {
    std::string text;
    for (const uint8_t byte : area) {
        AppendHexByte(text, byte);
    }
    return text;
}

TEncodedScript EncodeConfigScript(const TTerminalConfig& config, const TScriptProblemSink& report) {
    if (config.ScriptArea.empty()) {
        return EncodeScript(config.Script, report);
    }
    const std::optional<TScriptArea> area = AreaBytes(config.ScriptArea);
    const std::optional<TScriptLines> before = area ? LinesBeforeFault(*area) : std::nullopt;
    if (!before) {
        report(FirstLine, Cp1251(DamagedArea));
        return {};
    }
    if (*before != config.Script) {
        return EncodeScript(config.Script, report); // the user's own lines now
    }
    // The size the lines take, as the window's size line tells it; the bytes are the area's.
    TEncodedScript whole = EncodeScript(config.Script, [](int, const std::string&) {});
    whole.Bytes = *area;
    whole.Count = ScriptAreaSize;
    return whole;
}

} // namespace dravik
