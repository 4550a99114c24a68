/*
 * Converts between COM port names and the device path that opens them. ComNumberOf drops one
 * namespace prefix, matches "COM" in either case and reads one to three digits with no leading
 * zero as a number from 1 to 255. ComDevicePath and DefaultPortDevice build "\\.\COMn" from that
 * number.
 */
#include "platform/windows/base/ComPortName.h"

#include "base/PortResolver.h"

#include <algorithm>
#include <array>
#include <string_view>

namespace dravik {
namespace {

constexpr int32_t FirstComNumber = 1;
constexpr int32_t LastComNumber = 255;
constexpr std::string_view DevicePrefix = "\\\\.\\";
constexpr std::array<std::string_view, 2> NamespacePrefixes{"\\\\.\\", "\\\\?\\"};
constexpr std::string_view ComStem = "COM";
constexpr size_t MostDigits = 3;

// Folds only ASCII letters, which is all a COM name holds.
bool SameLetters(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               const auto upper = [](char c) {
                   return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
               };
               return upper(x) == upper(y);
           });
}

} // namespace

std::optional<int32_t> ComNumberOf(const std::string& path) {
    std::string_view name = path;
    // Only the first prefix that matches is removed.
    for (const std::string_view prefix : NamespacePrefixes) {
        if (name.starts_with(prefix)) {
            name.remove_prefix(prefix.size());
            break;
        }
    }
    // The name must be longer than "COM", so digits is never empty and front() below has a
    // character to read.
    if (name.size() <= ComStem.size() || !SameLetters(name.substr(0, ComStem.size()), ComStem)) {
        return std::nullopt;
    }
    const std::string_view digits = name.substr(ComStem.size());
    // At most three digits, checked before parsing, keeps the sum from overflowing; "COM05" and
    // "COM1a" are refused.
    if (digits.size() > MostDigits || digits.front() == '0' ||
        !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        return std::nullopt;
    }
    int32_t number = 0;
    for (const char digit : digits) {
        number = number * 10 + (digit - '0');
    }
    // Three digits can still exceed the range: "COM256" parses to 256 and is refused here.
    if (number < FirstComNumber || number > LastComNumber) {
        return std::nullopt;
    }
    return number;
}

std::string ComDevicePath(const std::string& path) {
    const std::optional<int32_t> number = ComNumberOf(path);
    // Any other path passes through unchanged; "com7" becomes "\\.\COM7".
    return number ? DefaultPortDevice(*number) : path;
}

std::string DefaultPortDevice(int32_t portNumber) {
    // A number outside 1 to 255 has no device path and gives an empty string.
    if (portNumber < FirstComNumber || portNumber > LastComNumber) {
        return {};
    }
    return std::string(DevicePrefix) + std::string(ComStem) + std::to_string(portNumber);
}

} // namespace dravik
