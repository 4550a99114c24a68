/*
 * Keeps a script's lines as one string of all their text plus a list of where each line ends, so
 * that line i runs from the end of line i - 1 (or 0) to its own end. Add extends both together,
 * and Clear empties both, which keeps them in step.
 */
#include "config/TerminalConfig.h"

#include <limits>
#include <stdexcept>

namespace dravik {

std::string_view TScriptLines::operator[](int index) const {
    const size_t line = static_cast<size_t>(index);
    const size_t begin = line == 0 ? 0 : Ends.at(line - 1);
    return std::string_view(Text).substr(begin, Ends.at(line) - begin);
}

void TScriptLines::Add(std::string_view line) {
    if (Text.size() + line.size() > std::numeric_limits<uint32_t>::max()) {
        throw std::length_error("script text above 4 GiB"); // no file or editor comes near it
    }
    Text += line;
    Ends.push_back(static_cast<uint32_t>(Text.size()));
}

void TScriptLines::Assign(const std::vector<std::string>& lines) {
    Clear();
    for (const std::string& line : lines) {
        Add(line);
    }
}

void TScriptLines::Clear() {
    Text.clear();
    Ends.clear();
}

void TScriptLines::Reserve(size_t count, size_t bytes) {
    Ends.reserve(count);
    Text.reserve(bytes);
}

void TTerminalConfig::Clear() {
    Tanks.fill(TTankRecord{});
    Script.Clear();
    ScriptArea.clear();
}

} // namespace dravik
