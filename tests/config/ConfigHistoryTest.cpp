// The history of kept configurations: names a person can find, read back as saved, newest
// first, bounded, and a refusal that says why when the folder cannot hold a copy.
#include "config/ConfigHistory.h"

#include "base/Clock.h"
#include "config/ConfigFile.h"
#include "support/Files.h"
#include "support/Messages.h"
#include "support/NoUnnamedFiles.h"
#include "support/TempFolder.h"

#include <filesystem>
#include <memory>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace dravik {
namespace {

using test::MessageOf;
using test::W;

// Local time stands still at what the test sets.
class TStillClock : public Clock {
public:
    // The fields read as 2026-12-13 14:05:31, which names show as 2026-12-13-140531; the last
    // field never appears in a name.
    LocalTime Time{2026, 12, 13, 14, 5, 31, 250};
    // Ticks stay at 0 and Sleep returns at once, so nothing under test really waits.
    uint32_t TickCount() override { return 0; }
    LocalTime Now() override { return Time; }
    void Sleep(uint32_t) override {}
};

// Tank 4 is disabled with thresholds 15, 0 and 7, all within a byte, so the file carries them back
// unchanged.
TTerminalConfig Sample() {
    TTerminalConfig config;
    config.Tanks[0] = {1, 10, 50, 90};
    config.Tanks[4] = {0, 15, 0, 7};
    config.Script.Assign(std::vector<std::string>{" 04 01 02", " 00"});
    return config;
}

// Another run keeps its copy under the name being taken, just before this one takes it: the moment
// two backups started at once by cron meet.
template <typename Base>
class TAnotherRunFirst : public Base {
public:
    explicit TAnotherRunFirst(std::string folder) : Folder(std::move(folder)) {}

    static constexpr const char* Theirs = "another run's copy";
    // This is the name the first Read copy from port 1 gets at the still clock's time.
    const std::string Taken = "COM1-2026-12-13-140531-read.cfg";

    // All three ways of putting a file under its final name are intercepted, so the other run gets
    // in first whichever way the code uses.
    int LinkAt(int fromFolder, const char* from, int toFolder, const char* to, int flags) override {
        Before(to);
        return Base::LinkAt(fromFolder, from, toFolder, to, flags);
    }
    int RenameAt(int fromFolder, const char* from, int toFolder, const char* to) override {
        Before(to);
        return Base::RenameAt(fromFolder, from, toFolder, to);
    }
    int RenameAtNoReplace(int fromFolder, const char* from, int toFolder, const char* to) override {
        Before(to);
        return Base::RenameAtNoReplace(fromFolder, from, toFolder, to);
    }

private:
    // The comparison is with a bare file name, so it matches only a target given relative to a
    // folder descriptor. Done limits the interference to one time, so the retry under the next
    // name goes through.
    void Before(const char* to) {
        if (!Done && Taken == to) {
            Done = true;
            test::WriteBytes(Folder + "/" + Taken, Theirs);
        }
    }

    std::string Folder;
    bool Done = false;
};

// Fails every write, flush, close or link with an errno, as a full or failing disk does; with or
// without unnamed files.
class TFailingStep : public FileSystem {
public:
    enum TStep { FailWrite, FailSync, FailClose, FailLink };
    TFailingStep(TStep step, int error, bool unnamed)
        : Step(step), Error(error), Unnamed(unnamed) {}

    // Without Unnamed, opens go through the same TNoUnnamedFiles that the named-temporary-file
    // runs in this file use.
    int OpenAt(int folder, const char* name, int flags, mode_t mode) override {
        return Unnamed ? FileSystem::OpenAt(folder, name, flags, mode)
                       : NoUnnamed.OpenAt(folder, name, flags, mode);
    }
    ssize_t Write(int fd, const void* data, size_t size) override {
        return Step == FailWrite ? Fail() : FileSystem::Write(fd, data, size);
    }
    int Sync(int fd) override { return Step == FailSync ? Fail() : FileSystem::Sync(fd); }
    int Close(int fd) override {
        const int result = FileSystem::Close(fd); // the descriptor is gone either way
        // The descriptor is really closed before the failure is reported, so the folder can still
        // end up empty.
        return Step == FailClose ? Fail() : result;
    }
    int LinkAt(int fromFolder, const char* from, int toFolder, const char* to, int flags) override {
        return Step == FailLink ? Fail()
                                : FileSystem::LinkAt(fromFolder, from, toFolder, to, flags);
    }

private:
    // This reports failure the way a system call does: -1 with errno set.
    int Fail() const {
        errno = Error;
        return -1;
    }

    TStep Step;
    int Error;
    bool Unnamed;
    test::TNoUnnamedFiles NoUnnamed;
};

// Copies of one reason and port, one a day from the date on, as an earlier run left them.
void WriteCopies(const std::string& folder, int year, size_t count, const char* reason) {
    std::filesystem::create_directories(folder);
    for (size_t day = 0; day < count; ++day) {
        // The day counter maps to a date: day 0 gives 01-01, day 27 gives 01-28, and day 28 gives
        // 02-01. Dates rise with the counter, so day 0 is the oldest, and they stay real dates for
        // counts up to 336.
        const int month = static_cast<int>(day / 28) + 1;
        const int date = static_cast<int>(day % 28) + 1;
        test::WriteBytes(folder + "/" +
                             Format("COM1-%04d-%02d-%02d-120000-%s.cfg", year, month, date, reason),
                         "old");
    }
}

class ConfigHistoryTest : public ::testing::Test {
protected:
    test::TTempFolder Folder;
    TStillClock Still;
    // UseStill is declared after Still, so it is built after the clock it installs and torn down
    // before that clock is.
    ScopedClock UseStill{Still};

    std::string History() const { return Folder.File("history"); }
};

// A name taken in the same second gets a suffix counted across reasons: the second before-write
// copy becomes -2, and the Read copy after both becomes -3. Listing orders by time, newest first,
// and within one second by the higher suffix first. Files that do not match the naming pattern,
// such as notes.cfg, or that have an unknown reason word, such as -copy, are left out, which
// leaves 4 entries.
TEST_F(ConfigHistoryTest, KeepsCopiesUnderNamesByPortDateAndTimeAndListsThemNewestFirst) {
    const std::string first =
        KeepInHistory(History(), Sample(), 1, "/dev/ttyUSB0", THistoryReason::BeforeWrite);
    const std::string again =
        KeepInHistory(History(), TTerminalConfig{}, 1, "/dev/ttyUSB0", THistoryReason::BeforeWrite);
    const std::string readThen = KeepInHistory(History(), Sample(), 1, "", THistoryReason::Read);
    // A new second gives a fresh name with no suffix.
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
    // A folder that does not exist lists as empty rather than failing.
    EXPECT_TRUE(ListHistory(Folder.File("none")).empty());
}

// With HistoryLimit old copies plus the new one, exactly the oldest copy (01-01) goes, and
// mine.cfg neither counts toward the limit nor is removed.
TEST_F(ConfigHistoryTest, KeepsOnlyTheNewestCopies) {
    // Copies of earlier days, and a file of the user's own that is never removed.
    WriteCopies(History(), 2000, HistoryLimit, "read");
    test::WriteBytes(History() + "/mine.cfg", "mine");
    const std::string kept = KeepInHistory(History(), Sample(), 1, "", THistoryReason::Read);
    const std::vector<THistoryEntry> entries = ListHistory(History());
    EXPECT_EQ(entries.size(), HistoryLimit);
    EXPECT_EQ(entries.front().Path, kept);
    EXPECT_FALSE(std::filesystem::exists(History() + "/COM1-2000-01-01-120000-read.cfg"));
    EXPECT_TRUE(std::filesystem::exists(History() + "/COM1-2000-01-02-120000-read.cfg"));
    EXPECT_TRUE(std::filesystem::exists(History() + "/mine.cfg"));
}

// A file system without hard links, as vfat or exFAT: linking a file in is not permitted.
class TNoHardLinks : public test::TNoUnnamedFiles {
public:
    int LinkAt(int, const char*, int, const char*, int) override {
        errno = EPERM;
        return -1;
    }
};

// Whether the code links an unnamed file, links a named one, or falls back to renaming, it must
// move on to -2 and leave the other run's bytes untouched. The count of 2 is their copy and ours.
TEST_F(ConfigHistoryTest, ANameAnotherRunTookMeanwhileIsNeverOverwritten) {
    for (const char* kind : {"unnamed temporary files", "named temporary files", "no hard links"}) {
        SCOPED_TRACE(kind);
        std::filesystem::remove_all(History());
        std::filesystem::create_directories(History());
        std::unique_ptr<FileSystem> files;
        if (kind == std::string("unnamed temporary files")) {
            files = std::make_unique<TAnotherRunFirst<FileSystem>>(History());
        } else if (kind == std::string("named temporary files")) {
            files = std::make_unique<TAnotherRunFirst<test::TNoUnnamedFiles>>(History());
        } else {
            files = std::make_unique<TAnotherRunFirst<TNoHardLinks>>(History());
        }
        const ScopedFileSystem use(*files);
        const std::string kept = KeepInHistory(History(), Sample(), 1, "", THistoryReason::Read);
        EXPECT_EQ(kept, History() + "/COM1-2026-12-13-140531-read-2.cfg");
        EXPECT_EQ(ReadConfigFile(kept), Sample());
        EXPECT_EQ(test::ReadBytes(History() + "/COM1-2026-12-13-140531-read.cfg"),
                  TAnotherRunFirst<FileSystem>::Theirs);
        // Nothing else is left in the folder: no temporary file.
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(History()),
                                std::filesystem::directory_iterator()),
                  2);
    }
}

// All eight runs share a second, port and reason; the hmin of tank 1 tells each run's content
// apart, so a run that overwrote another's file would fail the read-back.
TEST_F(ConfigHistoryTest, CopiesKeptAtOnceEachKeepTheirOwnFile) {
    constexpr int Runs = 8;
    std::vector<std::string> kept(Runs);
    std::vector<std::thread> runs;
    runs.reserve(Runs);
    for (int i = 0; i < Runs; ++i) {
        runs.emplace_back([&, i] {
            TTerminalConfig config = Sample();
            config.Tanks[1].hmin = i;
            kept[static_cast<size_t>(i)] =
                KeepInHistory(History(), config, 1, "", THistoryReason::Read);
        });
    }
    for (std::thread& run : runs) {
        run.join();
    }
    for (int i = 0; i < Runs; ++i) {
        EXPECT_EQ(ReadConfigFile(kept[static_cast<size_t>(i)]).Tanks[1].hmin, i);
    }
    EXPECT_EQ(ListHistory(History()).size(), static_cast<size_t>(Runs));
}

// The old copies are named in 2030, later than the clock's 2026, so by time the new copy is the
// oldest; it is still kept, and the oldest of the old ones goes instead.
TEST_F(ConfigHistoryTest, TheCopyJustKeptStaysWhenTheClockWasSetBack) {
    WriteCopies(History(), 2030, HistoryLimit, "read");
    const std::string kept = KeepInHistory(History(), Sample(), 1, "", THistoryReason::Read);
    EXPECT_EQ(ReadConfigFile(kept), Sample());
    EXPECT_EQ(ListHistory(History()).size(), HistoryLimit);
    EXPECT_FALSE(std::filesystem::exists(History() + "/COM1-2030-01-01-120000-read.cfg"));
    EXPECT_TRUE(std::filesystem::exists(History() + "/COM1-2030-01-02-120000-read.cfg"));
}

// Read copies are pruned only among Read copies, which gives HistoryLimit Read copies plus the
// 1999 before-write copy.
TEST_F(ConfigHistoryTest, ReadsNeverPushOutTheCopiesMadeBeforeWrites) {
    WriteCopies(History(), 1999, 1, "before-write");
    WriteCopies(History(), 2000, HistoryLimit, "read");
    KeepInHistory(History(), Sample(), 1, "", THistoryReason::Read);
    EXPECT_TRUE(std::filesystem::exists(History() + "/COM1-1999-01-01-120000-before-write.cfg"));
    EXPECT_FALSE(std::filesystem::exists(History() + "/COM1-2000-01-01-120000-read.cfg"));
    EXPECT_EQ(ListHistory(History()).size(), HistoryLimit + 1);

    // Copies before writes have a limit of their own.
    WriteCopies(History(), 2001, HistoryLimit - 1, "before-write");
    // This makes HistoryLimit + 1 before-write copies, so the 1999 one, being the oldest, is
    // removed.
    KeepInHistory(History(), Sample(), 1, "", THistoryReason::BeforeWrite);
    EXPECT_FALSE(std::filesystem::exists(History() + "/COM1-1999-01-01-120000-before-write.cfg"));
    EXPECT_EQ(ListHistory(History()).size(), 2 * HistoryLimit);
}

// Every failure leaves the folder empty, with no temporary or partial file. Failures of write and
// sync say "Cannot write", while failures of close and link say "Cannot create". Each message
// names the final path, not the temporary one.
TEST_F(ConfigHistoryTest, ACopyThatFailsAtAnyStepLeavesNothingAndSaysWhy) {
    const struct {
        TFailingStep::TStep Step;
        int Error;
        const char* Message;
    } cases[] = {
        {TFailingStep::FailWrite, ENOSPC, "Cannot write file \"%s\". No space left on device"},
        {TFailingStep::FailSync, EIO, "Cannot write file \"%s\". Input/output error"},
        {TFailingStep::FailClose, EIO, "Cannot create file \"%s\". Input/output error"},
        {TFailingStep::FailLink, EMLINK, "Cannot create file \"%s\". Too many links"},
    };
    const std::string name = History() + "/COM1-2026-12-13-140531-read.cfg";
    std::filesystem::create_directories(History());
    // Each step is failed both with and without unnamed temporary files.
    for (const bool unnamed : {true, false}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.Message) + (unnamed ? " (unnamed)" : " (named)"));
            TFailingStep failing(c.Step, c.Error, unnamed);
            const ScopedFileSystem use(failing);
            EXPECT_EQ(
                MessageOf([&] { KeepInHistory(History(), Sample(), 1, "", THistoryReason::Read); }),
                W("Копия конфигурации не сохранена: ") + Format(c.Message, name.c_str()));
            EXPECT_TRUE(std::filesystem::is_empty(History()));
        }
    }
}

// The history path lies under a regular file, so creating the copy fails with ENOTDIR; only the
// message's start and the errno text are pinned.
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
        // Asserting here stops the test before origin is dereferenced when it is empty.
        ASSERT_EQ(origin.has_value(), c.origin.has_value());
        if (origin) {
            EXPECT_EQ(origin->Port, c.origin->Port);
            EXPECT_EQ(origin->Device, c.origin->Device);
        }
    }
}

} // namespace
} // namespace dravik
