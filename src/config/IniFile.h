#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace dravik {

// One key of a section as written: its name without blanks around it, and its value.
struct TIniEntry {
    std::string Key;
    std::string Value;
};

// The text of an INI file, read and written like the profile-file functions do: section and key
// names are matched ignoring letter case, blanks around names and values are ignored, the first
// match wins, and writing one key keeps every other byte of the text.
class TIniFile {
public:
    explicit TIniFile(std::string text = {}) : Content(std::move(text)) {}

    // The key's value, or nothing when the section or the key is missing.
    std::optional<std::string> Read(std::string_view section, std::string_view key) const;

    // Every key of the section in file order, duplicates kept (Read takes the first); empty when
    // the section is missing. One pass over the text, for a reader of many keys.
    std::vector<TIniEntry> ReadSection(std::string_view section) const;

    // Sets the key, adding the section at the end and the key at the end of its section when they
    // are missing.
    void Write(std::string_view section, std::string_view key, std::string_view value);

    const std::string& Text() const { return Content; }

private:
    std::string Content;
};

} // namespace dravik
