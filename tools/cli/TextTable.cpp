/*
 * Lays out rows as text columns: one pass finds each column's widest cell by Width, a second pads
 * every cell but a row's last to that width plus ColumnGap and prints the row.
 */
#include "TextTable.h"

#include "StandardStreams.h"

#include <algorithm>

namespace dravik::cli {
namespace {

constexpr const char* ColumnGap = "  ";

// The characters a UTF-8 text shows as, for lining up columns.
size_t Width(const std::string& utf8) {
    // Counts every byte but UTF-8 continuation bytes (10xxxxxx), so "Привет", 12 bytes, is 6 wide.
    return static_cast<size_t>(std::count_if(utf8.begin(), utf8.end(), [](char c) {
        return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    }));
}

} // namespace

void PrintTable(const std::vector<std::vector<std::string>>& rows) {
    std::vector<size_t> widths;
    for (const auto& row : rows) {
        widths.resize(std::max(widths.size(), row.size()));
        for (size_t c = 0; c < row.size(); ++c) {
            widths[c] = std::max(widths[c], Width(row[c]));
        }
    }
    for (const auto& row : rows) {
        std::string line;
        for (size_t c = 0; c < row.size(); ++c) {
            const bool last = c + 1 == row.size();
            line += row[c] + (last ? "" : std::string(widths[c] - Width(row[c]), ' ') + ColumnGap);
        }
        PutOutput(line + '\n');
    }
}

} // namespace dravik::cli
