/*
 * Checks the port log a channel keeps: a block of opening lines when the channel is made and
 * closing lines when it is destroyed. Entries of one kind logged within 200 ms of the line's first
 * entry join one stamped line, held in memory until a change of kind, a longer gap, a flush or the
 * end writes it. Other tests cover where the file goes, refusing anything but a plain file, the
 * lock against a second channel, stopping after a failed write, and ending a cut line. They also
 * cover setting aside a log above MaxLinkLogBytes while keeping KeptOldLinkLogs older files, and
 * who owns a new log. A fake clock fixes stamps and ticks, and FileSystem seams swapped in with
 * ScopedFileSystem inject short, failing or counted writes and owner changes.
 */
#include "link/LinkLog.h"

#include "LinkTestSupport.h"
#include "base/FileSystem.h"
#include "link/ComPortChannel.h"
#include "support/Messages.h"
#include "support/PseudoTerminal.h"
#include "support/ScopedVariable.h"
#include "support/TestUsers.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sys/stat.h>

#include <gtest/gtest.h>

namespace dravik::test {
namespace {

constexpr int32_t Port = 3;
const char* const LogName = "port3.log";

// Builds the stamp that starts each log line; Year % 100 keeps two digits, and second 31 with
// millisecond 14 gives "31.014" in the last field.
std::string Stamp(const LocalTime& t) {
    char text[32];
    std::snprintf(text, sizeof text, "[%02d.%02d.%02d %02d:%02d:%02d.%03d]", t.Day, t.Month,
                  t.Year % 100, t.Hour, t.Minute, t.Second, t.Millisecond);
    return text;
}

// The lines of a log without their stamps, so blocks compare whatever the clock reads.
std::vector<std::string> Bodies(const std::string& path) {
    std::vector<std::string> bodies;
    for (const std::string& line : LogLines(path)) {
        bodies.push_back(Body(line));
    }
    return bodies;
}

// a is taken by value, so the caller's vector is left as it was.
std::vector<std::string> Concat(std::vector<std::string> a, const std::vector<std::string>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

class LinkLogTest : public ::testing::Test {
protected:
    TempDir Directory;
    FakeClock Time;
    ScopedClock UseTime{Time};

    // A channel that only logs: there is no device behind its port.
    std::unique_ptr<TComPortChannel> Logger(bool withLog = true) {
        // Without KeepLog the channel writes no file and its entries are dropped.
        return std::make_unique<TComPortChannel>(TChannelSetup{.Port = Port, .KeepLog = withLog});
    }

    // The wall time gives the stamps and the tick gives the join window; they are set apart, so a
    // test moves both.
    void At(int second, int millisecond, uint32_t tick) {
        Time.Time.Second = second;
        Time.Time.Millisecond = millisecond;
        Time.Tick = tick;
    }
};

TEST_F(LinkLogTest, OneExchangeLeavesTheTenLineBlockByteForByte) {
    PseudoTerminal peer;
    const std::vector<uint8_t> request = {0x20, 0x03, 0x00, 0x20, 0x00, 0x01, 0x83, 0x71};
    const std::vector<uint8_t> reply = {0x20, 0x03, 0x02, 0x00, 0x01, 0xC5, 0x83};
    {
        // Set before the channel is made, so the opening lines carry this stamp.
        At(30, 982, 5000);
        TComPortChannel channel(
            {.Port = Port, .Resolver = OnePort(Port, peer.SlavePath()), .Dcb = TerminalLine()});
        At(30, 998, 5016);
        channel.Open();
        // The three writes all fall at this tick and join; the sent line keeps the stamp of its
        // first piece.
        At(31, 14, 5032);
        channel.Purge();
        channel.Write(request.data(), 1);
        channel.Write(request.data() + 1, 5);
        channel.Write(request.data() + 6, 2);
        ASSERT_EQ(peer.Receive(request.size()), request);
        EXPECT_EQ(LogLines(LogName).size(), 4u) << "the sent line is still pending";

        peer.Send(reply);
        // The reply is stamped when it is read, not when the peer sent it.
        At(31, 45, 5063);
        uint8_t answer[7] = {};
        ASSERT_EQ(channel.Read(answer, 3, 1000), 3);
        // The first read starts a received line, and the change of kind writes out the sent line.
        EXPECT_EQ(LogLines(LogName).size(), 5u) << "a change of kind writes the sent line out";
        ASSERT_EQ(channel.Read(answer + 3, 2, 1000), 2);
        ASSERT_EQ(channel.Read(answer + 5, 2, 1000), 2);
        EXPECT_EQ(std::vector<uint8_t>(answer, answer + 7), reply);
        // The purge writes out the pending received line; the closing lines that follow share this
        // stamp.
        At(31, 61, 5079);
        channel.Purge();
        EXPECT_EQ(LogLines(LogName).size(), 6u);
    }
    const std::string expected = W("[09.12.24 14:05:30.982]  i  \r\n"
                                   "[09.12.24 14:05:30.982]  i ==============================\r\n"
                                   "[09.12.24 14:05:30.982]  i Начало работы\r\n"
                                   "[09.12.24 14:05:30.998]  i COM3 подключен\r\n"
                                   "[09.12.24 14:05:31.014]  < 20 03 00 20 00 01 83 71 \r\n"
                                   "[09.12.24 14:05:31.045]  > 20 03 02 00 01 C5 83 \r\n"
                                   "[09.12.24 14:05:31.061]  i COM3 закрыт\r\n"
                                   "[09.12.24 14:05:31.061]  i  \r\n"
                                   "[09.12.24 14:05:31.061]  i Завершено\r\n"
                                   "[09.12.24 14:05:31.061]    ******************************\r\n");
    EXPECT_EQ(ReadBytes(LogName), expected);
}

TEST_F(LinkLogTest, EntriesJoinWithin200MillisecondsOfOneKindAcrossTheTickWrap) {
    struct Case {
        uint32_t startTick;
        uint32_t gap;
        LogEntryKind second;
        bool joined;
    };
    const uint32_t nearWrap = 0xFFFFFF9C; // 100 ms before the counter wraps to 0
    // 150 and 200 join, 201 and 250 do not, so the window includes 200; a change of kind splits
    // even 1 ms apart; near the wrap, 0xFFFFFF9C + 200 wraps to 100, and the unsigned difference
    // is still 200.
    for (const Case& c : {Case{1000, 150, lkSent, true}, Case{1000, 200, lkSent, true},
                          Case{1000, 201, lkSent, false}, Case{1000, 250, lkSent, false},
                          Case{1000, 1, lkReceived, false}, Case{nearWrap, 200, lkSent, true},
                          Case{nearWrap, 201, lkSent, false}}) {
        // The unary plus prints the kind as a number rather than as a character.
        SCOPED_TRACE(testing::Message() << c.startTick << " + " << c.gap << " kind " << +c.second);
        // Each case starts a fresh file, so line counts are the opening lines plus what the case
        // adds.
        std::filesystem::remove(LogName);
        Time.Tick = c.startTick;
        auto channel = Logger();
        const LocalTime firstTime = Time.Now();
        channel->Log("", lkSent, "20 03 ", false);
        Time.Advance(c.gap);
        const LocalTime secondTime = Time.Now();
        channel->Log("", c.second, "00 01 ", false);
        const size_t opening = OpeningBodies().size();
        // A joined entry writes nothing until the flush, which writes one line with the first
        // entry's stamp.
        if (c.joined) {
            EXPECT_EQ(LogLines(LogName).size(), opening);
            channel->FlushLog();
            const auto lines = LogLines(LogName);
            ASSERT_EQ(lines.size(), opening + 1);
            EXPECT_EQ(lines.back(), Stamp(firstTime) + "  < 20 03 00 01 ");
        } else {
            // The second entry cannot join, so it writes the first line out and stays pending
            // under its own stamp.
            auto lines = LogLines(LogName);
            ASSERT_EQ(lines.size(), opening + 1)
                << "the first line is written when the second comes";
            EXPECT_EQ(lines.back(), Stamp(firstTime) + "  < 20 03 ");
            channel->FlushLog();
            lines = LogLines(LogName);
            ASSERT_EQ(lines.size(), opening + 2);
            const char kind = c.second == lkSent ? '<' : '>';
            EXPECT_EQ(lines.back(), Stamp(secondTime) + "  " + kind + " 00 01 ");
        }
    }
}

TEST_F(LinkLogTest, AFlushedEntryJoinsThePendingLineAndWritesItAtOnce) {
    auto channel = Logger();
    channel->Log("", lkSent, "20 ", false);
    Time.Advance(100);
    // A flushed entry joins the pending line, text first and data after, and writes it at once.
    channel->Log(W("Дубль "), lkSent, "2", true);
    EXPECT_EQ(Bodies(LogName).back(), W("  < 20 Дубль 2"));
    Time.Advance(10);
    // Nothing was left pending, so this entry starts its own line.
    channel->Log("next", lkSent, "", true);
    EXPECT_EQ(Bodies(LogName).back(), "  < next") << "a flushed line leaves nothing pending";
}

TEST_F(LinkLogTest, EachKindHasItsCharacterAndUnknownKindsABlank) {
    struct Case {
        uint8_t kind;
        const char* body;
    };
    auto channel = Logger();
    // Kinds beyond the five known, here 5 and 255, are written with a blank where the kind
    // character goes.
    for (const Case& c :
         {Case{lkPlain, "    x"}, Case{lkInfo, "  i x"}, Case{lkError, "  e x"},
          Case{lkReceived, "  > x"}, Case{lkSent, "  < x"}, Case{5, "    x"}, Case{255, "    x"}}) {
        channel->Log("x", static_cast<LogEntryKind>(c.kind), "", true);
        EXPECT_EQ(Bodies(LogName).back(), c.body) << +c.kind;
    }
    // Even with empty text and data, the line keeps its stamp and its kind character.
    channel->Log("", lkInfo, "", true);
    EXPECT_EQ(LogLines(LogName).back(), Stamp(Time.Now()) + "  i ")
        << "an empty entry still makes a line";
}

TEST_F(LinkLogTest, ABlockHasItsOpeningAndClosingEntriesAfterWhatTheFileHeld) {
    const std::string earlier = "[01.01.24 10:00:00.000]    earlier block\r\n";
    // Bytes from an earlier run must stay at the front, with each new block appended after them.
    WriteBytes(LogName, earlier);
    Logger().reset();
    Logger().reset();
    const std::string text = ReadBytes(LogName);
    EXPECT_EQ(text.substr(0, earlier.size()), earlier);
    const auto block = Concat(OpeningBodies(), ClosingBodies(Port));
    EXPECT_EQ(Bodies(LogName), Concat(Concat({"    earlier block"}, block), block));
}

TEST_F(LinkLogTest, WithoutLogNoFileIsTouched) {
    auto channel = Logger(false);
    channel->Log("text", lkInfo, "data", true);
    channel->Log("text", lkSent, "data", false);
    channel->FlushLog();
    channel.reset();
    EXPECT_FALSE(std::filesystem::exists(LogName));
}

TEST_F(LinkLogTest, GoesToTheLogFolderOnceOneIsSet) {
    std::filesystem::create_directory("logs");
    const std::string elsewhere = std::string("logs/") + LogName;
    // With or without a trailing slash, the folder leads to the same file.
    for (const char* folder : {"logs", "logs/"}) {
        SetLinkLogFolder(folder);
        Logger().reset();
    }
    SetLinkLogFolder("");
    Logger().reset();
    EXPECT_EQ(Bodies(elsewhere), Concat(Concat(OpeningBodies(), ClosingBodies(Port)),
                                        Concat(OpeningBodies(), ClosingBodies(Port))));
    EXPECT_EQ(Bodies(LogName), Concat(OpeningBodies(), ClosingBodies(Port)));
}

TEST_F(LinkLogTest, ASecondChannelFindsTheLogLockedAndLogsNothing) {
    auto first = Logger();
    {
        // The first channel holds the lock, so this one writes neither its block nor its entry.
        auto second = Logger();
        second->Log("second", lkInfo, "", true);
    }
    first->Log("first", lkInfo, "", true);
    first.reset();
    const auto block = Concat(Concat(OpeningBodies(), {"  i first"}), ClosingBodies(Port));
    EXPECT_EQ(Bodies(LogName), block);

    Logger().reset();
    // Once the first channel is gone, a new channel takes the lock and appends a whole block of
    // its own.
    EXPECT_EQ(Bodies(LogName).size(), block.size() + 7) << "the lock ends with its channel";
}

TEST_F(LinkLogTest, OnlyAPlainFileUnderTheNameIsAppendedTo) {
    struct Case {
        const char* what;
        std::function<void()> plant;
    };
    const std::string target = "target.txt";
    for (const Case& c :
         {Case{"a link to a file",
               [&] {
                   WriteBytes(target, "keep");
                   std::filesystem::create_symlink(target, LogName);
               }},
          Case{"a dangling link", [&] { std::filesystem::create_symlink(target, LogName); }},
          Case{"a directory", [] { std::filesystem::create_directory(LogName); }},
          Case{"a fifo", [] { ASSERT_EQ(mkfifo(LogName, 0600), 0); }}}) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove_all(LogName);
        std::filesystem::remove(target);
        c.plant();
        auto channel = Logger();
        channel->Log("text", lkInfo, "", true);
        channel.reset();
        // symlink_status does not follow a link, so this checks the name itself never became a
        // plain file.
        EXPECT_FALSE(std::filesystem::is_regular_file(std::filesystem::symlink_status(LogName)));
        // Anything a link points at keeps its contents: the log is never written through the link.
        if (std::filesystem::exists(target)) {
            EXPECT_EQ(ReadBytes(target), "keep");
        }
    }
    std::filesystem::remove_all(LogName);
    // Had the dangling link been followed, the log would have made the target.
    EXPECT_FALSE(std::filesystem::exists(target)) << "a dangling link is not followed";
}

// Writes to the log fail while Failing is set, and take at most a few bytes each otherwise.
class FlakyLogFiles : public FileSystem {
public:
    bool Failing = false;
    int Writes = 0;
    ssize_t Write(int fd, const void* data, size_t size) override {
        ++Writes;
        if (Failing) {
            errno = ENOSPC;
            return -1;
        }
        // Taking at most 5 bytes per write forces the log to go on writing until each line is
        // whole.
        return FileSystem::Write(fd, data, std::min<size_t>(size, 5));
    }
};

// A log with a gap in it would lie: after a failed write nothing more is written, not even when
// the disk has room again.
TEST_F(LinkLogTest, AShortWriteLosesNothingAndAFailedWriteStopsTheLog) {
    FlakyLogFiles files;
    ScopedFileSystem useFiles(files);
    auto channel = Logger();
    channel->Log("kept", lkSent, "20 ", true);
    files.Failing = true;
    channel->Log("lost", lkInfo, "", true);
    // The count stands at the first failed write; after it, nothing more may be written.
    const int writes = files.Writes;
    files.Failing = false;
    channel->Log("after", lkInfo, "", true);
    channel.reset();
    EXPECT_EQ(files.Writes, writes) << "a stopped log writes nothing more";
    // Only the opening lines and the line written before the failure are there; no closing lines
    // follow.
    EXPECT_EQ(Bodies(LogName), Concat(OpeningBodies(), {"  < kept20 "}));
}

// The next block, in this process or another, starts on a line of its own.
TEST_F(LinkLogTest, ALineCutShortIsEndedBeforeTheNextBlock) {
    struct Case {
        const char* held;
        const char* next; // what comes between the file's bytes and the block
    };
    // An empty file or one ending in a whole line needs nothing; a cut line, or one ending in a
    // lone "\r", is ended with "\r\n" first.
    for (const Case& c : {Case{"", ""}, Case{"whole line\r\n", ""}, Case{"cut sh", "\r\n"},
                          Case{"cut at its end\r", "\r\n"}}) {
        SCOPED_TRACE(c.held);
        WriteBytes(LogName, c.held);
        Logger().reset();
        const std::string text = ReadBytes(LogName);
        const std::string head = std::string(c.held) + c.next;
        EXPECT_EQ(text.substr(0, head.size()), head);
        EXPECT_EQ(text.substr(head.size(), 1), "[") << "then the block's first stamp";
        std::filesystem::remove(LogName);
    }
}

TEST_F(LinkLogTest, ALineCutByAFullDiskIsEndedByTheNextBlock) {
    struct FillingFiles : FileSystem {
        // Ten bytes fit, so the first block's opening line is cut and the next write fails.
        size_t Room = 10;
        ssize_t Write(int fd, const void* data, size_t size) override {
            if (Room == 0) {
                errno = ENOSPC;
                return -1;
            }
            const ssize_t n = FileSystem::Write(fd, data, std::min(size, Room));
            // Clamps a failed write's -1, so the room is never raised.
            Room -= static_cast<size_t>(std::max<ssize_t>(n, 0));
            return n;
        }
    } files;
    {
        ScopedFileSystem useFiles(files);
        Logger().reset();
    }
    ASSERT_EQ(ReadBytes(LogName).size(), 10u);
    Logger().reset();
    const auto lines = LogLines(LogName);
    ASSERT_EQ(lines.size(), 1 + OpeningBodies().size() + ClosingBodies(Port).size());
    // The cut line holds the first ten characters of a stamp, since the clock did not move between
    // the blocks.
    EXPECT_EQ(lines.front(), Stamp(Time.Now()).substr(0, 10)) << "the cut line stays as it was";
    std::vector<std::string> bodies;
    for (size_t k = 1; k < lines.size(); ++k) {
        bodies.push_back(Body(lines[k]));
    }
    EXPECT_EQ(bodies, Concat(OpeningBodies(), ClosingBodies(Port)));
}

// The logs set aside but the newest, ".2" to ".5", each with its own content; "" for a missing one.
std::vector<std::string> OlderSetAside() {
    std::vector<std::string> contents;
    // From .2 up to one past KeptOldLinkLogs, in the order the rotation fills them.
    for (int k = 2; k <= KeptOldLinkLogs + 1; ++k) {
        const std::string name = std::string(LogName) + '.' + std::to_string(k);
        contents.push_back(std::filesystem::exists(name) ? ReadBytes(name) : "");
    }
    return contents;
}

// The first bytes of a file, without reading the rest.
std::string Head(const std::string& path, size_t size) {
    std::string bytes(size, '\0');
    std::ifstream file(path, std::ios::binary);
    file.read(bytes.data(), static_cast<std::streamsize>(size));
    // Shrinks the result when the file is shorter than size.
    bytes.resize(static_cast<size_t>(file.gcount()));
    return bytes;
}

// A log of size bytes that begins with text (the rest reads as zeros and is never read back).
void WriteLogOfSize(const std::string& text, uintmax_t size) {
    WriteBytes(LogName, text);
    // Resizing pads with zeros, so a large file costs no bytes written.
    std::filesystem::resize_file(LogName, size);
}

TEST_F(LinkLogTest, ALogAboveItsBoundIsSetAsideBeforeTheNextBlockAndFourAreKept) {
    struct Case {
        const char* what;
        std::vector<std::string> setAside; // .1 to .4 before the block
    };
    // One byte past the bound, the least size that is set aside.
    const uintmax_t above = MaxLinkLogBytes + 1;
    for (const Case& c :
         {Case{"none set aside yet", {"", "", "", ""}}, Case{"one set aside", {"one", "", "", ""}},
          Case{"all four kept", {"one", "two", "three", "four"}}}) {
        SCOPED_TRACE(c.what);
        // Clears every file, so generations from the previous case cannot mix in.
        for (const auto& entry : std::filesystem::directory_iterator(".")) {
            std::filesystem::remove(entry.path());
        }
        WriteLogOfSize("the big one\r\n", above);
        for (size_t k = 0; k < c.setAside.size(); ++k) {
            if (!c.setAside[k].empty()) {
                WriteBytes(std::string(LogName) + '.' + std::to_string(k + 1), c.setAside[k]);
            }
        }
        // Before its block, the channel moves the big log to .1 and each older one up a place; the
        // one at the last place is dropped.
        Logger().reset();
        EXPECT_EQ(Bodies(LogName), Concat(OpeningBodies(), ClosingBodies(Port)))
            << "the new file starts with the block";
        const std::string newest = std::string(LogName) + ".1";
        EXPECT_EQ(std::filesystem::file_size(newest), above);
        EXPECT_EQ(Head(newest, 13), "the big one\r\n");
        EXPECT_EQ(OlderSetAside(),
                  std::vector<std::string>({c.setAside[0], c.setAside[1], c.setAside[2], ""}))
            << "the oldest is dropped";
    }
}

// The last bytes of a file, without reading the rest.
std::string Tail(const std::string& path, size_t size) {
    std::ifstream file(path, std::ios::binary | std::ios::ate);
    const auto end = static_cast<size_t>(file.tellg());
    // min keeps the seek inside a file shorter than size.
    file.seekg(static_cast<std::streamoff>(end - std::min(size, end)));
    return std::string(std::istreambuf_iterator<char>(file), {});
}

// A folder under an old name stops the rotation before any generation is overwritten, and the
// block says so: the shift onto it would fail and the next one would overwrite what stayed.
TEST_F(LinkLogTest, AFolderUnderAnOldNameKeepsEveryGenerationAndTheBlockSaysWhy) {
    const uintmax_t above = MaxLinkLogBytes + 1;
    const std::vector<std::string> setAside = {"one", "two", "three", "four"};
    // Cases with the folder at the last kept place and at a middle one: either way no file is
    // moved or lost.
    for (const int folder : {4, 2}) {
        SCOPED_TRACE(folder);
        // remove_all, since the planted folder has something inside.
        for (const auto& entry : std::filesystem::directory_iterator(".")) {
            std::filesystem::remove_all(entry.path());
        }
        WriteLogOfSize("the big one\r\n", above);
        for (int k = 1; k <= KeptOldLinkLogs; ++k) {
            const std::string name = std::string(LogName) + '.' + std::to_string(k);
            if (k == folder) {
                std::filesystem::create_directories(name + "/inside");
            } else {
                WriteBytes(name, setAside[static_cast<size_t>(k - 1)]);
            }
        }
        Logger().reset();
        for (int k = 1; k <= KeptOldLinkLogs; ++k) {
            const std::string name = std::string(LogName) + '.' + std::to_string(k);
            if (k == folder) {
                EXPECT_TRUE(std::filesystem::is_directory(name + "/inside")) << name;
            } else {
                EXPECT_EQ(Head(name, 20), setAside[static_cast<size_t>(k - 1)]) << name;
            }
        }
        EXPECT_EQ(Head(LogName, 13), "the big one\r\n") << "the log goes on growing";
        const std::string why = W("  e Журнал не отложен и растёт дальше: port3.log.") +
                                std::to_string(folder) + W(": это не обычный файл\r\n");
        // The new block carries an error line that names the generation in the way and why.
        EXPECT_NE(Tail(LogName, 400).find(why), std::string::npos);
    }
}

// A log the program makes is its user's alone, as the state folder (0700) keeps the others;
// made by root in another user's home (sudo -E, su without -) it is that user's, so that their
// next run may write it. A log that was there keeps its owner.
TEST_F(LinkLogTest, ALogMadeIsTheUsersAloneAndInAnotherUsersHomeThatUsers) {
    Logger().reset();
    struct stat info {};
    ASSERT_EQ(::stat(LogName, &info), 0);
    // A new log is made readable and writable by its owner only.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    // The owner when not run as root in another user's home, kept to compare at the end.
    const uid_t maker = info.st_uid;

    TTestUsers users;
    if (!users.Available()) {
        GTEST_SKIP() << "only root makes files in another user's home";
    }
    std::filesystem::remove(LogName);
    test::TScopedVariable home("HOME", Directory.Path());
    // Gives the home to the first user, so root is now making a file in someone else's home.
    ASSERT_EQ(::chown(Directory.Path().c_str(), users.FirstId(), users.GroupId()), 0);
    Logger().reset();
    ASSERT_EQ(::stat(LogName, &info), 0);
    EXPECT_EQ(info.st_uid, users.FirstId());
    EXPECT_EQ(info.st_gid, users.GroupId());
    EXPECT_EQ(info.st_mode & 0777, 0600u);

    // A log that already exists is handed to a second user, to show the next channel keeps its
    // owner.
    ASSERT_EQ(::chown(LogName, users.SecondId(), users.GroupId()), 0);
    Logger().reset();
    ASSERT_EQ(::stat(LogName, &info), 0);
    EXPECT_EQ(info.st_uid, users.SecondId()) << "a log that was there keeps its owner";

    std::filesystem::remove(LogName);
    // HOME now points elsewhere, so the working folder is not inside the home.
    test::TScopedVariable elsewhere("HOME", "/nonexistent-home");
    Logger().reset();
    ASSERT_EQ(::stat(LogName, &info), 0);
    EXPECT_EQ(info.st_uid, maker) << "outside the home the log stays its maker's";
}

// Root in a home the seam says is another user's, where the change of owner fails.
class TRootWhoCannotGiveAway : public FileSystem {
public:
    explicit TRootWhoCannotGiveAway(std::string home) : Home(std::move(home)) {}
    // Reports root, so the log tries to give a new file to the home's owner.
    uid_t EffectiveUser() override { return 0; }
    int StatPath(const char* path, struct stat* info) override {
        const int result = FileSystem::StatPath(path, info);
        // The comparison is by content, because Home is a std::string; only the home folder
        // reports the other owner.
        if (result == 0 && path == Home) {
            info->st_uid = OtherUser;
        }
        return result;
    }
    int ChangeOwner(int, uid_t, gid_t) override {
        // Every change of owner fails, so the handover can never succeed.
        errno = EIO;
        return -1;
    }

    static constexpr uid_t OtherUser = 4242;

private:
    std::string Home;
};

// A log that cannot be given to the home's owner is not kept: root's file would shut them out.
TEST_F(LinkLogTest, ALogThatCannotBeGivenToTheHomesOwnerIsNotMade) {
    test::TScopedVariable home("HOME", Directory.Path());
    TRootWhoCannotGiveAway files(Directory.Path());
    ScopedFileSystem useFiles(files);
    auto channel = Logger();
    channel->Log("text", lkInfo, "", true);
    channel.reset();
    // A log that could not be handed over is removed rather than left owned by root.
    EXPECT_FALSE(std::filesystem::exists(LogName));
}

TEST_F(LinkLogTest, ALogUpToItsBoundKeepsGrowingAndABlockIsNeverSplit) {
    // The file is two bytes short of the bound; the "\r\n" written below brings it to the bound
    // exactly and ends it on a whole line.
    WriteLogOfSize("", MaxLinkLogBytes - 2);
    {
        std::FILE* file = std::fopen(LogName, "r+b");
        ASSERT_NE(file, nullptr);
        std::fseek(file, -2, SEEK_END);
        std::fputs("\r\n", file);
        std::fclose(file);
    }
    auto channel = Logger();
    channel->Log("in the block", lkInfo, "", true);
    channel.reset();
    const std::string newest = std::string(LogName) + ".1";
    // A file at the bound is not above it, so it is kept, and the whole block is written even
    // though that takes it past the bound.
    EXPECT_FALSE(std::filesystem::exists(newest)) << "a block is never split";
    const uintmax_t grown = std::filesystem::file_size(LogName);
    EXPECT_GT(grown, static_cast<uintmax_t>(MaxLinkLogBytes));

    // The file is now above the bound, so the next channel sets it aside before writing its block.
    Logger().reset();
    EXPECT_EQ(std::filesystem::file_size(newest), grown) << "set aside before the next block";
    EXPECT_EQ(Bodies(LogName), Concat(OpeningBodies(), ClosingBodies(Port)));
}

TEST_F(LinkLogTest, AnUnflushedEntryTouchesOnlyMemoryAndALineCostsTwoWrites) {
    auto channel = Logger();
    struct CountingFiles : FileSystem {
        int Writes = 0;
        ssize_t Write(int fd, const void* data, size_t size) override {
            ++Writes;
            return FileSystem::Write(fd, data, size);
        }
    } files;
    ScopedFileSystem useFiles(files);
    // Five entries 10 ms apart join one pending line, so nothing reaches the file.
    for (int i = 0; i < 5; ++i) {
        channel->Log("", lkSent, "20 ", false);
        Time.Advance(10);
    }
    EXPECT_EQ(files.Writes, 0);
    channel->FlushLog();
    // Flushing the joined line costs exactly two writes.
    EXPECT_EQ(files.Writes, 2);
    channel->FlushLog();
    // With nothing pending, a flush writes nothing.
    EXPECT_EQ(files.Writes, 2) << "nothing pending, nothing written";
}

} // namespace
} // namespace dravik::test
