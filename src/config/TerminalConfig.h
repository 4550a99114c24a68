#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace dravik {

constexpr int TankCount = 16;

struct TTankRecord {
    uint8_t active = 0; // writers store 0 or 1; readers take any non-zero value as enabled
    int32_t hmin = 0;
    int32_t hmax = 0;
    int32_t hhigh = 0;

    bool operator==(const TTankRecord&) const = default;
};

// The sixteen tanks of one configuration, by index.
using TTankRecords = std::array<TTankRecord, TankCount>;

// The script as text lines (Windows-1251), in the order they were added; duplicates and empty
// lines are kept.
class TScriptLines {
public:
    int Count() const { return static_cast<int>(Ends.size()); }
    std::string_view operator[](int index) const;
    void Add(std::string_view line);
    void Assign(const TScriptLines& other) { *this = other; }
    void Assign(const std::vector<std::string>& lines);
    void Clear();
    // Room for count lines of bytes in all, so that filling them copies nothing on the way.
    void Reserve(size_t count, size_t bytes);

    bool operator==(const TScriptLines&) const = default;

private:
    // The lines one after another, and where each ends: a file of millions of empty lines costs
    // four bytes a line, where a string each took eight times that.
    std::string Text;
    std::vector<uint32_t> Ends;
};

// One complete controller configuration: sixteen tanks (index i is tank number i + 1 to the
// user) and the scheme script.
class TTerminalConfig {
public:
    TTankRecords Tanks{};
    TScriptLines Script;
    // A script area read whole because its script could not be decoded (a command this program
    // does not know), as hexadecimal digits, two a byte; Script then holds the lines before the
    // fault. Empty when the lines say the whole script, as they do for any script typed or read
    // in full.
    std::string ScriptArea;

    void Clear();

    bool operator==(const TTerminalConfig&) const = default;
};

} // namespace dravik
