/*
 * Carries out the ports and scan commands, chosen by RunPortCommand from the command word. Both
 * list the serial devices through ListSerialPorts, using a resolver built from the settings file.
 * ports prints the list directly. scan first sets the link log folder, then probes the listed
 * devices with ScanForController and prints one line or object per result. Output is a table or a
 * JSON array on standard output, while notes and probe failures go to standard error.
 */
#include "PortCommands.h"

#include "JsonText.h"
#include "LogFolder.h"
#include "Options.h"
#include "StandardStreams.h"
#include "TextTable.h"
#include "base/Text.h"
#include "config/Settings.h"
#include "link/SerialPorts.h"
#include "protocol/ControllerProbe.h"

#include <algorithm>
#include <sstream>

namespace dravik::cli {
namespace {

constexpr int ExitFound = 0;
constexpr int ExitNotFound = 1;
constexpr const char* NoValue = "-";
constexpr const char* ColumnGap = "  ";

// Port reasons, probe messages and state texts arrive in CP1251 and are converted here to UTF-8
// before being printed or put into JSON.
std::string Utf8(const std::string& cp1251) {
    return Cp1251ToUtf8(cp1251);
}

std::string Or(const std::string& text, const char* absent) {
    return text.empty() ? absent : text;
}

// The two parts are joined with a space only when both are present: Maker "A" and Model "B" give
// "A B", Maker "A" alone gives "A", and neither gives "-".
std::string MakerAndModel(const TSerialPort& port) {
    const std::string both =
        port.Maker + (port.Maker.empty() || port.Model.empty() ? "" : " ") + port.Model;
    return Or(both, NoValue);
}

std::string NumberText(int32_t number) {
    return "COM" + std::to_string(number);
}

// For example, numbers {3, 35} give "COM3,COM35", and a device with no number gives "-".
std::string NumbersColumn(const TSerialPort& port) {
    std::string text;
    for (const int32_t number : port.Numbers) {
        text += (text.empty() ? "" : ",") + NumberText(number);
    }
    return Or(text, NoValue);
}

// Any state other than NoAccess and Held is printed as "free".
const char* StateName(TPortState state) {
    switch (state) {
    case TPortState::NoAccess:
        return "no-access";
    case TPortState::Held:
        return "held";
    default:
        return "free";
    }
}

// json.size() > 1 means something already follows the "[", so {3, 35} gives "[3, 35]" and no
// numbers give "[]".
std::string NumbersJson(const std::vector<int32_t>& numbers) {
    std::string json = "[";
    for (const int32_t number : numbers) {
        json += (json.size() > 1 ? ", " : "") + std::to_string(number);
    }
    return json + "]";
}

// An empty text becomes JSON null instead of "".
std::string NullOr(const std::string& text) {
    return text.empty() ? "null" : JsonString(text);
}

void PrintPortsJson(const std::vector<TSerialPort>& ports) {
    std::ostringstream out;
    out << "[";
    for (size_t i = 0; i < ports.size(); ++i) {
        const TSerialPort& p = ports[i];
        out << (i == 0 ? "\n" : ",\n")
            << "  {\"port\": " << (p.Numbers.empty() ? "null" : std::to_string(p.Numbers.front()))
            << ", \"ports\": " << NumbersJson(p.Numbers) << ", \"device\": " << JsonString(p.Device)
            << ", \"by_id\": " << NullOr(p.ById) << ", \"maker\": " << NullOr(p.Maker)
            << ", \"model\": " << NullOr(p.Model) << ", \"state\": \"" << StateName(p.State) << "\""
            << ", \"reason\": " << NullOr(Utf8(p.Why)) << "}";
    }
    // With no devices the output is exactly "[]\n", as in the history listing.
    out << (ports.empty() ? "]\n" : "\n]\n");
    PutOutput(out.str());
}

// Ports returns 0 even when no device is found; only scan uses ExitNotFound.
int Ports(const TOptions& options, const std::string& settings) {
    const std::vector<TSerialPort> ports = ListSerialPorts(MakePortResolver(settings));
    if (options.Json) {
        PrintPortsJson(ports);
        return ExitFound;
    }
    std::vector<std::vector<std::string>> rows = {
        {"COM", "DEVICE", "BY-ID", "MAKER/MODEL", "STATE"}};
    for (const TSerialPort& port : ports) {
        rows.push_back({NumbersColumn(port), port.Device, Or(port.ById, NoValue),
                        MakerAndModel(port), Utf8(PortStateText(port))});
    }
    PrintTable(rows);
    // Only the table form reaches this note, because the JSON form has already returned.
    if (ports.empty()) {
        PutError("no serial devices found\n");
    }
    return ExitFound;
}

void PrintScanJson(const std::vector<TSerialPort>& ports,
                   const std::vector<TProbeResult>& results) {
    std::ostringstream out;
    out << "[";
    for (size_t i = 0; i < results.size(); ++i) {
        const TProbeResult& r = results[i];
        out << (i == 0 ? "\n" : ",\n")
            << "  {\"port\": " << (ports[i].Numbers.empty() ? "null" : std::to_string(r.Number))
            << ", \"probed_as\": " << r.Number << ", \"device\": " << JsonString(r.Device)
            << ", \"by_id\": " << NullOr(ports[i].ById)
            << ", \"probed\": " << (r.Probed ? "true" : "false")
            << ", \"answered\": " << (r.Answered ? "true" : "false")
            << ", \"echo_only\": " << (r.EchoAlone ? "true" : "false")
            << ", \"message\": " << NullOr(Utf8(r.Message)) << "}";
    }
    out << (results.empty() ? "]\n" : "\n]\n");
    PutOutput(out.str());
}

// The answering devices on standard output, the others with their reason on standard error.
void PrintScan(const std::vector<TSerialPort>& ports, const std::vector<TProbeResult>& results,
               const std::string& settings) {
    for (size_t i = 0; i < results.size(); ++i) {
        const TProbeResult& r = results[i];
        const std::string name = ports[i].Numbers.empty() ? NoValue : NumberText(r.Number);
        if (!r.Answered) {
            // The channel's messages name the port already.
            const bool named = r.Message.starts_with(NumberText(r.Number) + ":");
            PutError((named ? "" : name + " ") + r.Device + ": " + Utf8(WithFullStop(r.Message)) +
                     '\n');
        } else if (ports[i].Numbers.empty()) {
            PutOutput(std::string(NoValue) + ColumnGap + r.Device + ColumnGap +
                      "no COM number: add \"com" + std::to_string(r.Number) + '=' + r.Device +
                      "\" to section [ports] of " + settings + '\n');
        } else {
            PutOutput(name + ColumnGap + r.Device +
                      (ports[i].ById.empty() ? "" : ColumnGap + ports[i].ById) + '\n');
        }
    }
}

int Scan(const TOptions& options, const std::string& settings, const TCancellation* cancellation) {
    // The folder is set before any device is opened, so every probe is logged there. A --log-dir
    // folder that cannot be written throws before any scanning starts.
    ChooseLinkLogFolder(options.LogFolder);
    // One resolver serves both the listing and the probing, so the printed numbers are the ones
    // the devices were probed under.
    const TPortResolver resolver = MakePortResolver(settings);
    const std::vector<TSerialPort> ports = ListSerialPorts(resolver);
    const std::vector<TProbeResult> results = ScanForController(ports, resolver, cancellation);
    if (options.Json) {
        PrintScanJson(ports, results);
    } else {
        PrintScan(ports, results, settings);
    }
    // A null cancellation means the scan cannot be cancelled. The check comes only after the
    // results are printed.
    if (cancellation != nullptr && cancellation->IsCancelled()) {
        throw TCancelled(); // after what was found so far is out
    }
    const bool found = std::any_of(results.begin(), results.end(),
                                   [](const TProbeResult& r) { return r.Answered; });
    // The JSON form prints no note, but the exit status is 1 in either form when nothing answered.
    if (!found && !options.Json) {
        PutError("no controller answered\n");
    }
    return found ? ExitFound : ExitNotFound;
}

} // namespace

// The help section for ports and scan, in English.
const char* const PortCommandsUsage =
    "\nFinding the controller:\n"
    "  dravik_cli ports [--json] [--settings FILE]\n"
    "      List the serial devices: COM number, device, by-id name, maker and model, and\n"
    "      whether it is free, not accessible (and why) or held by another program.\n"
    "  dravik_cli scan [--json] [--settings FILE] [--log-dir DIR]\n"
    "      Ask every free device at once whether the controller is on it (one read,\n"
    "      19200 8N1) and print those where it answered; exit status 1 when none did.\n"
    "\n"
    "  --json           print a JSON array instead of the table\n"
    "  --settings FILE  read the port map from FILE, not the window's settings\n";

// The same help section in Russian.
const char* const RussianPortCommandsUsage =
    "\nПоиск контроллера:\n"
    "  dravik_cli ports [--json] [--settings ФАЙЛ]\n"
    "      Перечислить последовательные устройства: номер COM, устройство, имя by-id,\n"
    "      изготовитель и модель, и свободно ли оно, недоступно (и почему) или занято\n"
    "      другой программой.\n"
    "  dravik_cli scan [--json] [--settings ФАЙЛ] [--log-dir ПАПКА]\n"
    "      Спросить все свободные устройства одновременно, подключён ли к ним контроллер\n"
    "      (одно чтение, 19200 8N1), и вывести те, где он ответил; код завершения 1, если\n"
    "      не ответил ни один.\n"
    "\n"
    "  --json           вывести массив JSON вместо таблицы\n"
    "  --settings ФАЙЛ  читать карту номеров из ФАЙЛА, а не из настроек окна\n";

// Any command word other than "scan" runs Ports.
int RunPortCommand(const TOptions& options, const std::string& settingsPath,
                   const TCancellation* cancellation) {
    return options.Command == "scan" ? Scan(options, settingsPath, cancellation)
                                     : Ports(options, settingsPath);
}

} // namespace dravik::cli
