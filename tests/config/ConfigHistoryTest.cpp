// The history of kept configurations: names a person can find, read back as saved, newest
// first, bounded, and a refusal that says why when the folder cannot hold a copy.
#include "config/ConfigHistory.h"

#include "base/Clock.h"
#include "config/ConfigFile.h"
#include "support/Files.h"
#include "support/Messages.h"
#include "support/TempFolder.h"

#include <filesystem>

#include <gtest/gtest.h>

namespace dravik {
namespace {

using test::MessageOf;
using test::W;

// Local time stands still at what the test sets.
class TStillClock : public Clock {
public:
    LocalTime Time{2026, 12, 13, 14, 5, 31, 250};
    uint32_t TickCount() override { return 0; }
    LocalTime Now() override { return Time; }
    void Sleep(uint32_t) override {}
};

TTerminalConfig Sample() {
    TTerminalConfig config;
    config.Tanks[0] = {1, 10, 50, 90};
    config.Tanks[4] = {0, 15, 0, 7};
    config.Script.Assign(std::vector<std::string>{" 04 01 02", " 00"});
    return config;
}

class ConfigHistoryTest : public ::testing::Test {
protected:
    test::TTempFolder Folder;
    TStillClock Still;
    ScopedClock UseStill{Still};

    std::string History() const { return Folder.File("history"); }
};

TEST_F(ConfigHistoryTest, KeepsCopiesUnderNamesByPortDateAndTimeAndListsThemNewestFirst) {
    const std::string first =
        KeepInHistory(History(), Sample(), 1, "/dev/ttyUSB0", THistoryReason::BeforeWrite);
    const std::string again =
        KeepInHistory(History(), TTerminalConfig{}, 1, "/dev/ttyUSB0", THistoryReason::BeforeWrite);
    const std::string readThen = KeepInHistory(History(), Sample(), 1, "", THistoryReason::Read);
    Still.Time.Second = 40;
    const std::string read = KeepInHistory(History(), Sample(), 33, "", THistoryReason::Read);
    EXPECT_EQ(first, History() + "/COM1-2026-12-13-140531-before-write.cfg");
    EXPECT_EQ(again, History() + "/COM1-2026-12-13-140531-before-write-2.cfg");
    EXPECT_EQ(readThen, History() + "/COM1-2026-12-13-140531-read-3.cfg"); // after both
    EXPECT_EQ(read, History() + "/COM33-2026-12-13-140540-read.cfg");

    TTerminalConfig loaded;
    loaded = ReadConfigFile(first);
    EXPECT_EQ(loaded, Sample()); // a disabled tank's thresholds included

    test::WriteBytes(History() + "/notes.cfg", "mine");
    test::WriteBytes(History() + "/COM1-2026-12-13-140531-copy.cfg", "mine");
    const std::vector<THistoryEntry> entries = ListHistory(History());
    ASSERT_EQ(entries.size(), 4u);
    EXPECT_EQ(entries[0].Path, read);
    EXPECT_EQ(entries[0].Port, 33);
    EXPECT_EQ(entries[0].Reason, THistoryReason::Read);
    EXPECT_EQ(entries[1].Path, readThen);
    EXPECT_EQ(entries[2].Path, again);
    EXPECT_EQ(entries[3].Path, first);
    EXPECT_EQ(entries[3].Device, "/dev/ttyUSB0");
    EXPECT_EQ(entries[3].Reason, THistoryReason::BeforeWrite);
    EXPECT_EQ(HistoryTimeText(entries[3].Time), "2026-12-13 14:05:31");
    EXPECT_TRUE(ListHistory(Folder.File("none")).empty());
}

TEST_F(ConfigHistoryTest, KeepsOnlyTheNewestCopies) {
    std::filesystem::create_directories(History());
    // Copies of earlier days, and a file of the user's own that is never removed.
    for (size_t day = 0; day < HistoryLimit; ++day) {
        const int month = static_cast<int>(day / 28) + 1;
        const int date = static_cast<int>(day % 28) + 1;
        test::WriteBytes(
            History() + "/" + Format("COM1-2000-%02d-%02d-120000-read.cfg", month, date), "old");
    }
    test::WriteBytes(History() + "/mine.cfg", "mine");
    const std::string kept = KeepInHistory(History(), Sample(), 1, "", THistoryReason::Read);
    const std::vector<THistoryEntry> entries = ListHistory(History());
    EXPECT_EQ(entries.size(), HistoryLimit);
    EXPECT_EQ(entries.front().Path, kept);
    EXPECT_FALSE(std::filesystem::exists(History() + "/COM1-2000-01-01-120000-read.cfg"));
    EXPECT_TRUE(std::filesystem::exists(History() + "/COM1-2000-01-02-120000-read.cfg"));
    EXPECT_TRUE(std::filesystem::exists(History() + "/mine.cfg"));
}

TEST_F(ConfigHistoryTest, AFolderThatCannotHoldACopySaysWhy) {
    test::WriteBytes(Folder.File("file"), "");
    const std::string message = MessageOf([&] {
        KeepInHistory(Folder.File("file") + "/history", Sample(), 1, "", THistoryReason::Read);
    });
    EXPECT_EQ(message.rfind(W("Копия конфигурации не сохранена: Cannot create file \""), 0), 0u)
        << message;
    EXPECT_NE(message.find("Not a directory"), std::string::npos) << message;
}

// A copy says where it came from by its comment, moved or renamed; by its name without one.
TEST_F(ConfigHistoryTest, ACopyTellsThePortAndDeviceItCameFrom) {
    const std::string kept =
        KeepInHistory(History(), Sample(), 5, "/dev/ttyUSB0", THistoryReason::BeforeWrite);
    const std::string bytes = test::ReadBytes(kept);
    const std::string plain = ConfigToXml(Sample());
    const struct {
        const char* name;
        std::string bytes;
        std::string path;
        std::optional<TCopyOrigin> origin;
    } cases[] = {
        {"kept", bytes, kept, TCopyOrigin{5, "/dev/ttyUSB0"}},
        {"renamed", bytes, "/tmp/old.cfg", TCopyOrigin{5, "/dev/ttyUSB0"}},
        {"named only", plain, "/tmp/COM7-2026-12-13-140531-read.cfg", TCopyOrigin{7, ""}},
        {"the user's own", plain, "/tmp/COM7.cfg", std::nullopt},
        {"another comment", "<!-- COM5, device /dev/x -->" + plain, "/tmp/a.cfg", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<TCopyOrigin> origin = CopyOrigin(c.bytes, c.path);
        ASSERT_EQ(origin.has_value(), c.origin.has_value());
        if (origin) {
            EXPECT_EQ(origin->Port, c.origin->Port);
            EXPECT_EQ(origin->Device, c.origin->Device);
        }
    }
}

} // namespace
} // namespace dravik
