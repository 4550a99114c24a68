/*
 * Finds the settings files beside the program, and reads and writes the port key in them. A save
 * takes the companion lock, reads the whole file, changes one key in memory and replaces the file
 * at once. A read takes no lock and falls back to port 1.
 */
#include "config/Settings.h"

#include "base/IntegerText.h"
#include "base/Text.h"
#include "config/FileContent.h"
#include "config/FilePath.h"
#include "config/FileQueries.h"
#include "config/IniFile.h"
#include "config/SafeFile.h"
#include "config/SettingsLock.h"
#include "config/SettingsSections.h"
#include "config/UserFolders.h"

#include <cerrno>
#include <limits>

namespace dravik {
namespace {

const char* const UnableToWrite = "Unable to write to %s";
const std::string SettingsExtension = ".ini";
const std::string WindowProgramName = "dravik_conf";
constexpr uint8_t DefaultPort = 1;
constexpr size_t HexPrefixLength = 2; // "0x"

} // namespace

std::string SettingsPathFor(const std::string& executablePath) {
    const size_t nameStart = executablePath.find_last_of(PathSeparators()) + 1; // npos + 1 is 0
    // A dot before the name's start is no extension: "dir.d/prog" gives "dir.d/prog.ini", and
    // "dir/prog.exe" gives "dir/prog.ini".
    const size_t dot = executablePath.rfind('.');
    const bool hasExtension = dot != std::string::npos && dot >= nameStart;
    return (hasExtension ? executablePath.substr(0, dot) : executablePath) + SettingsExtension;
}

std::string SettingsFilePath() {
    const std::string executable = ProgramPath();
    // When the program's path is unknown, ChooseSettingsFile is given an empty path.
    return ChooseSettingsFile(executable.empty() ? executable : SettingsPathFor(executable));
}

std::string WindowSettingsFilePath() {
    const std::string executable = ProgramPath();
    return ChooseSettingsFile(executable.empty()
                                  ? executable
                                  : SettingsPathFor(FolderOf(executable) + WindowProgramName));
}

uint8_t PortFromSettingText(std::string_view text) {
    std::string number(text);
    // "0x1F" becomes "$1F" for ParseInteger. A bare "0x" is not longer than the prefix, so it
    // stays as it is.
    if (number.size() > HexPrefixLength && (text.starts_with("0x") || text.starts_with("0X"))) {
        number = "$" + number.substr(HexPrefixLength);
    }
    const auto value = ParseInteger(number, THexMarks::Dollar, std::numeric_limits<int32_t>::min(),
                                    std::numeric_limits<int32_t>::max());
    // Only the low byte is kept: 257 gives 1, and -1 gives 255 once it is cast to unsigned.
    return value ? static_cast<uint8_t>(static_cast<uint64_t>(*value) & 0xFF) : DefaultPort;
}

uint8_t LoadPortSetting(const std::string& settingsPath) {
    const TFileContent content = TryReadFileContent(settingsPath);
    if (content.Error != 0) {
        return DefaultPort;
    }
    // A missing section or key is read as empty text.
    return PortFromSettingText(
        TIniFile(content.Bytes).Read(ConnectionSection, PortKey).value_or(std::string()));
}

void WriteSettingsKey(const std::string& settingsPath, const char* section, const std::string& key,
                      const std::string& value) {
    // From the read to the rename: a save between them would lose its key to this one.
    const TSettingsLock lock(settingsPath);
    const TFileContent content = TryReadFileContent(settingsPath);
    // A file that exists but cannot be read would lose its other sections.
    const bool readable = content.Error == 0 || (!content.Opened && content.Error == ENOENT);
    // A missing file counts as readable, so the text starts empty and the new file holds just this
    // section and key.
    TIniFile settings(content.Bytes);
    settings.Write(section, key, value);
    if (!readable) {
        Raise(Format(UnableToWrite, MessagePath(settingsPath).c_str()));
    }
    const TReplaceOutcome outcome = TryReplaceFile(settingsPath, settings.Text());
    if (outcome.Failed != TReplaceStep::Done) {
        // Only the folder's lack is told: it is the one the user would not guess.
        const bool folder = outcome.Failed == TReplaceStep::FolderLocked;
        // For a locked folder the message reads, for example, "Unable to write to C:\app\prog.ini.
        // The folder "C:\app\" must be writable for a safe save".
        Raise(Format(UnableToWrite, MessagePath(settingsPath).c_str()) +
              (folder ? ". " + ReplaceFailureReason(outcome) : std::string()));
    }
}

void SavePortSetting(const std::string& settingsPath, uint8_t port) {
    // The port is written in decimal, so 7 is stored as "7" and read back as 7.
    WriteSettingsKey(settingsPath, ConnectionSection, PortKey, std::to_string(port));
}

} // namespace dravik
