#include "WriteReport.h"

#include "StandardStreams.h"

#include <cstdio>

namespace dravik::cli {
namespace {

// A word a POSIX shell reads back unchanged, whatever characters it holds.
std::string ShellQuoted(const std::string& word) {
    std::string quoted = "'";
    for (const char c : word) {
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    }
    return quoted + "'";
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
        std::fputs("Контроллер уже хранит эту конфигурацию: ничего не записано.\n", stderr);
    }
}

std::string RestoreLine(const std::string& copy, const TOptions& o) {
    std::string line = "Вернуть прежнюю конфигурацию: dravik_cli write " + ShellQuoted(copy);
    if (o.Port) {
        line += " -p " + std::to_string(*o.Port);
    }
    if (!o.Device.empty()) {
        line += " -d " + ShellQuoted(o.Device);
    }
    return line + '\n';
}

} // namespace dravik::cli
