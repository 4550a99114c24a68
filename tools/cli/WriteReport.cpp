#include "WriteReport.h"

#include "StandardStreams.h"
#include "base/Console.h"
#include "config/FileQueries.h"

namespace dravik::cli {
namespace {

// "dravik_cli write '<file>' -p N -d '<device>'", the file named in the system's own style as
// the copy's message names it; the device is left out when unknown.
std::string WriteCommand(const std::string& file, const TCopyOrigin& origin) {
    std::string command =
        "dravik_cli write " + ShellWord(SystemStyle(file)) + " -p " + std::to_string(origin.Port);
    if (!origin.Device.empty()) {
        command += " -d " + ShellWord(origin.Device);
    }
    return command;
}

// "COM5 (/dev/ttyUSB0)", or "COM5" alone when the device is unknown.
std::string PortText(int32_t port, const std::string& device) {
    const std::string name = "COM" + std::to_string(port);
    return device.empty() ? name : name + " (" + device + ")";
}

} // namespace

const char* const NoBackupLine = "С ключом --no-backup запись идёт без копии.\n";

void ReportWritten(const std::vector<std::string>& differences) {
    std::string lines;
    for (const std::string& difference : differences) {
        lines += ForTerminal(difference) + '\n';
    }
    WriteStandardOutput(lines);
    if (differences.empty()) {
        PutError("Контроллер уже хранит эту конфигурацию: ничего не записано.\n");
    }
}

std::string RestoreLine(const std::string& copy, const TCopyOrigin& origin) {
    return "Вернуть прежнюю конфигурацию: " + WriteCommand(copy, origin) + '\n';
}

std::string OtherPortRefusal(const std::string& file, const TCopyOrigin& origin, int32_t port,
                             const std::string& device) {
    return "Файл — копия конфигурации " + PortText(origin.Port, origin.Device) +
           ", а запись идёт в " + PortText(port, device) +
           ": ничего не записано.\nВернуть копию в тот контроллер, откуда она: " +
           WriteCommand(file, origin) + "\nЗаписать её в COM" + std::to_string(port) +
           ": добавьте --force.\n";
}

} // namespace dravik::cli
