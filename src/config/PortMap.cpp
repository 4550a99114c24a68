#include "config/FileContent.h"
#include "config/IniFile.h"
#include "config/Settings.h"
#include "config/SettingsSections.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <unordered_map>

namespace dravik {
namespace {

// The port map's keys as a lookup finds them: names in lower case, the first of a name kept.
using TPortEntries = std::unordered_map<std::string, std::string>;

std::string LowerCase(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](char c) {
        return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    });
    return text;
}

// The [ports] section in one read and one pass, however many numbers are then looked up.
TPortEntries ReadPortEntries(const std::string& settingsPath) {
    TPortEntries entries;
    const TFileContent content = TryReadFileContent(settingsPath);
    if (content.Error != 0) {
        return entries;
    }
    for (TIniEntry& entry : TIniFile(content.Bytes).ReadSection(PortsSection)) {
        entries.try_emplace(LowerCase(std::move(entry.Key)), std::move(entry.Value));
    }
    return entries;
}

std::string MappedDevice(int32_t portNumber, const TPortEntries& entries) {
    const auto found = entries.find(PortKeyPrefix + std::to_string(portNumber));
    const bool mapped = found != entries.end() && !found->second.empty();
    return mapped ? found->second : DefaultPortDevice(portNumber);
}

constexpr int32_t LastPortNumber = UINT8_MAX;

} // namespace

std::string PortDevicePath(int32_t portNumber, const std::string& settingsPath) {
    return MappedDevice(portNumber, ReadPortEntries(settingsPath));
}

TPortResolver MakePortResolver(const std::string& settingsPath) {
    // Shared by the copies the link and the dialogs take: read once, never copied.
    auto entries = std::make_shared<const TPortEntries>(ReadPortEntries(settingsPath));
    return [entries](int32_t portNumber) { return MappedDevice(portNumber, *entries); };
}

std::optional<int32_t> FreePortNumber(const TPortResolver& resolver, int32_t from) {
    for (int32_t number = std::max(from, 0); number <= LastPortNumber; ++number) {
        if (!resolver || resolver(number).empty()) {
            return number;
        }
    }
    return std::nullopt;
}

void SavePortDevice(const std::string& settingsPath, int32_t portNumber,
                    const std::string& device) {
    WriteSettingsKey(settingsPath, PortsSection, PortKeyPrefix + std::to_string(portNumber),
                     device);
}

} // namespace dravik
