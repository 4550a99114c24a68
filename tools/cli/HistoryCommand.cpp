/*
 * Reads the kept configurations from a folder through ListHistory and prints them on standard
 * output, either as a JSON array or as a text table. Both printers show the same five fields:
 * time, port, device, reason and path. An empty history still prints the table's heading row,
 * followed by a note on standard error.
 */
#include "HistoryCommand.h"

#include "JsonText.h"
#include "StandardStreams.h"
#include "TextTable.h"
#include "Utf8Text.h"
#include "config/ConfigHistory.h"

#include <sstream>
#include <vector>

namespace dravik::cli {
namespace {

constexpr int ExitSuccess = 0;
constexpr const char* NoValue = "-";

void PrintJson(const std::vector<THistoryEntry>& entries) {
    std::ostringstream out;
    out << "[";
    for (size_t i = 0; i < entries.size(); ++i) {
        const THistoryEntry& e = entries[i];
        // Each object after the first is preceded by ",\n", so the array never has a trailing
        // comma. An empty device is written as JSON null rather than an empty string.
        out << (i == 0 ? "\n" : ",\n") << "  {\"time\": " << JsonString(HistoryTimeText(e.Time))
            << ", \"port\": " << e.Port
            << ", \"device\": " << (e.Device.empty() ? "null" : JsonString(e.Device))
            << ", \"reason\": " << JsonString(HistoryReasonName(e.Reason))
            << ", \"path\": " << JsonString(e.Path) << "}";
    }
    // With no entries the output is exactly "[]\n"; otherwise the closing bracket goes on a line
    // of its own.
    out << (entries.empty() ? "]\n" : "\n]\n");
    PutOutput(out.str());
}

// The device and the path come from outside (a copy's comment, the state folder's name): a
// byte there must not reach the terminal as a command.
void PrintRows(const std::vector<THistoryEntry>& entries) {
    std::vector<std::vector<std::string>> rows = {{"TIME", "COM", "DEVICE", "REASON", "FILE"}};
    for (const THistoryEntry& e : entries) {
        rows.push_back({HistoryTimeText(e.Time), "COM" + std::to_string(e.Port),
                        e.Device.empty() ? NoValue : Printable(e.Device),
                        HistoryReasonName(e.Reason), Printable(e.Path)});
    }
    PrintTable(rows);
}

} // namespace

int ListKeptConfigurations(const std::string& folder, bool json) {
    const std::vector<THistoryEntry> entries = ListHistory(folder);
    if (json) {
        PrintJson(entries);
        return ExitSuccess;
    }
    PrintRows(entries);
    // The JSON form has already returned, so this note belongs to the table only; the table
    // printed just before holds the heading row alone.
    if (entries.empty()) {
        PutError("no configuration kept in " + Printable(folder) + '\n');
    }
    return ExitSuccess;
}

} // namespace dravik::cli
