#include "config/ConfigHistory.h"

#include "base/Exception.h"
#include "base/Text.h"
#include "config/ConfigFile.h"
#include "config/FileContent.h"
#include "config/FileMessages.h"
#include "config/FilePath.h"
#include "config/FileQueries.h"
#include "config/NewFile.h"
#include "config/UserFolders.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <optional>
#include <tuple>

namespace dravik {
namespace {

const std::string HistorySubfolder = "/history";
const std::string Extension = ".cfg";
// The comment every kept copy begins with; the device is read back from it.
const std::string CommentLead = " dravik_conf: ";
const std::string DeviceLead = "device ";
constexpr int MaxSequence = 1000; // copies kept within one second before the name is given up

// The name's parts: COM<port>-<yyyy>-<mm>-<dd>-<hhmmss>-<reason>[-<n>].cfg.
struct TName {
    int32_t Port = 0;
    LocalTime Time;
    THistoryReason Reason = THistoryReason::Read;
    int Sequence = 1;
};

std::string NameText(const TName& name) {
    std::string text = Format("COM%d-%04d-%02d-%02d-%02d%02d%02d-%s", name.Port, name.Time.Year,
                              name.Time.Month, name.Time.Day, name.Time.Hour, name.Time.Minute,
                              name.Time.Second, HistoryReasonName(name.Reason));
    if (name.Sequence > 1) {
        text += "-" + std::to_string(name.Sequence);
    }
    return text + Extension;
}

// The sequence a name's tail gives after its reason: "" is 1, "-N" is N (2 or more).
std::optional<int> SequenceOf(const std::string& tail) {
    if (tail.empty()) {
        return 1;
    }
    if (tail.size() < 2 || tail.size() > 5 || tail[0] != '-' ||
        tail.find_first_not_of("0123456789", 1) != std::string::npos) {
        return std::nullopt;
    }
    return std::stoi(tail.substr(1));
}

// The parts of a name this history gave, or nothing for any other file.
std::optional<TName> ParseName(const std::string& file) {
    TName name;
    int consumed = 0;
    // "%n" counts what the fixed part took; the reason and the sequence follow it.
    if (std::sscanf(file.c_str(), "COM%d-%4d-%2d-%2d-%2d%2d%2d-%n", &name.Port, &name.Time.Year,
                    &name.Time.Month, &name.Time.Day, &name.Time.Hour, &name.Time.Minute,
                    &name.Time.Second, &consumed) != 7 ||
        consumed == 0 || file.size() < static_cast<size_t>(consumed) + Extension.size() ||
        !file.ends_with(Extension)) {
        return std::nullopt;
    }
    const std::string rest =
        file.substr(static_cast<size_t>(consumed),
                    file.size() - static_cast<size_t>(consumed) - Extension.size());
    for (const THistoryReason reason : {THistoryReason::Read, THistoryReason::BeforeWrite}) {
        const std::string word = HistoryReasonName(reason);
        if (!rest.starts_with(word)) {
            continue;
        }
        if (const std::optional<int> sequence = SequenceOf(rest.substr(word.size()))) {
            name.Reason = reason;
            name.Sequence = *sequence;
            // Only the spelling this history writes: "COM01" or "-7" is someone else's file.
            return NameText(name) == file ? std::optional<TName>(name) : std::nullopt;
        }
    }
    return std::nullopt;
}

auto Newness(const THistoryEntry& entry, int sequence) {
    const LocalTime& t = entry.Time;
    return std::make_tuple(t.Year, t.Month, t.Day, t.Hour, t.Minute, t.Second, sequence);
}

// Whether a copy of the port in that second already has the sequence, for either reason: so a
// read and the write after it in one second are told apart by their sequence, and listed in the
// order they came.
bool SequenceTaken(const std::string& folder, TName name) {
    for (const THistoryReason reason : {THistoryReason::Read, THistoryReason::BeforeWrite}) {
        name.Reason = reason;
        if (NameTaken(folder + "/" + NameText(name))) {
            return true;
        }
    }
    return false;
}

// Only plain ASCII without "--" may stand in a comment.
std::string CommentSafe(const std::string& text) {
    std::string out;
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        const bool plain =
            byte >= 0x20 && byte < 0x7F && !(c == '-' && !out.empty() && out.back() == '-');
        out += plain ? c : '?';
    }
    return out;
}

std::string Comment(int32_t port, const std::string& device, THistoryReason reason,
                    const LocalTime& time) {
    return CommentLead + "COM" + std::to_string(port) + ", " + DeviceLead + CommentSafe(device) +
           ", " + HistoryTimeText(time) + ", " + HistoryReasonName(reason) + " ";
}

// The port and device the copy's first comment names: "COM<port>, device <device>, ...".
std::optional<TCopyOrigin> CommentOrigin(std::string_view bytes) {
    const size_t comment = bytes.find("<!--" + CommentLead);
    const size_t end = bytes.find("-->", comment);
    if (comment == std::string_view::npos || end == std::string_view::npos) {
        return std::nullopt;
    }
    const std::string text(bytes.substr(comment, end - comment));
    TCopyOrigin origin;
    int consumed = 0;
    const std::string portPattern = "<!--" + CommentLead + "COM%d,%n";
    if (std::sscanf(text.c_str(), portPattern.c_str(), &origin.Port, &consumed) != 1 ||
        consumed == 0) {
        return std::nullopt;
    }
    const size_t lead = text.find(", " + DeviceLead);
    if (lead != std::string::npos) {
        const size_t start = lead + 2 + DeviceLead.size();
        origin.Device = text.substr(start, text.find(", ", start) - start);
    }
    return origin;
}

// The device the copy's comment names.
std::string DeviceOf(const std::string& path) {
    try {
        const std::optional<TCopyOrigin> origin = CommentOrigin(ReadFileContent(path));
        return origin ? origin->Device : std::string();
    } catch (const Exception&) {
        return "";
    }
}

struct TFound {
    THistoryEntry Entry;
    int Sequence = 1;
    std::string Name; // in the folder
};

// A name's path in folder, joined as a path joins them: one "/" between the two.
std::string InFolder(const std::string& folder, const std::string& name) {
    return folder.ends_with('/') ? folder + name : folder + "/" + name;
}

std::vector<TFound> FindCopies(const std::string& folder) {
    std::vector<TFound> found;
    for (const std::string& file : FolderEntries(folder)) {
        if (const std::optional<TName> name = ParseName(file)) {
            found.push_back(
                {THistoryEntry{InFolder(folder, file), name->Time, name->Port, "", name->Reason},
                 name->Sequence, file});
        }
    }
    std::sort(found.begin(), found.end(), [](const TFound& a, const TFound& b) {
        return Newness(a.Entry, a.Sequence) > Newness(b.Entry, b.Sequence);
    });
    return found;
}

// Removes the oldest copies of the reason beyond its limit, never the one just kept: a clock set
// back makes the newest copy look the oldest of all.
// kept is the file's name in the folder.
void RemoveOldest(const std::string& folder, THistoryReason reason, const std::string& kept) {
    size_t counted = 1; // the copy just kept
    for (const TFound& found : FindCopies(folder)) {
        const bool isKept = found.Name == kept;
        if (found.Entry.Reason == reason && !isKept && ++counted > HistoryLimit) {
            RemoveFile(found.Entry.Path);
        }
    }
}

[[noreturn]] void RaiseNotKept(const std::string& why) {
    Raise(Cp1251("Копия конфигурации не сохранена: ") + why);
}

} // namespace

std::string HistoryFolder() {
    const std::string state = UserStateFolder(); // "": the system names none
    return (state.empty() ? std::string(".") : state) + HistorySubfolder;
}

const char* HistoryReasonName(THistoryReason reason) {
    return reason == THistoryReason::Read ? "read" : "before-write";
}

std::string HistoryTimeText(const LocalTime& time) {
    return Format("%04d-%02d-%02d %02d:%02d:%02d", time.Year, time.Month, time.Day, time.Hour,
                  time.Minute, time.Second);
}

std::string KeepInHistory(const std::string& folder, const TTerminalConfig& config, int32_t port,
                          const std::string& device, THistoryReason reason) {
    if (!MakeFolders(folder, UserFolderMode)) {
        const int error = errno;
        RaiseNotKept(
            Format(CannotCreateFile, MessagePath(folder).c_str(), FileReason(error).c_str()));
    }
    TName name{port, CurrentClock().Now(), reason, 0};
    name.Time.Millisecond = 0;
    // Each call gives the next sequence of the second that no copy has; the file takes the first
    // that is still free when it is linked in, as another run may take one meanwhile.
    const TNextName next = [&] {
        do {
            if (++name.Sequence > MaxSequence) {
                return std::string();
            }
        } while (SequenceTaken(folder, name));
        return NameText(name);
    };
    std::string file;
    try {
        file = CreateNewFile(folder, ConfigToXml(config, Comment(port, device, reason, name.Time)),
                             next);
    } catch (const Exception& e) {
        RaiseNotKept(e.message());
    }
    RemoveOldest(folder, reason, file);
    return folder + "/" + file;
}

std::optional<TCopyOrigin> CopyOrigin(std::string_view bytes, const std::string& path) {
    if (std::optional<TCopyOrigin> origin = CommentOrigin(bytes)) {
        return origin;
    }
    const std::optional<TName> name = ParseName(path.substr(FolderOf(path).size()));
    return name ? std::optional<TCopyOrigin>(TCopyOrigin{name->Port, ""}) : std::nullopt;
}

std::vector<THistoryEntry> ListHistory(const std::string& folder) {
    std::vector<THistoryEntry> entries;
    for (TFound& found : FindCopies(folder)) {
        found.Entry.Device = DeviceOf(found.Entry.Path);
        entries.push_back(std::move(found.Entry));
    }
    return entries;
}

} // namespace dravik
