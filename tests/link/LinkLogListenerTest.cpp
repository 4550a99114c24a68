/*
 * Checks what a listener set with SetLinkLogListener hears from a channel's port log. It should
 * hear each written line with the same bytes, kind, event and path as the file. It should hear one
 * event when the log is refused, stopped or turned off. It should hear nothing once the listener
 * is cleared. The fixture collects every heard line into Heard and drives stamps and join windows
 * with a fake clock. Tests then compare what was heard with the file the log wrote.
 */
#include "LinkTestSupport.h"
#include "base/FileSystem.h"
#include "link/ComPortChannel.h"
#include "link/LinkLog.h"
#include "support/Messages.h"
#include "support/PseudoTerminal.h"

#include <cerrno>
#include <filesystem>
#include <optional>
#include <sys/stat.h>

#include <gtest/gtest.h>

namespace dravik::test {
namespace {

constexpr int32_t Port = 3;
// The file a channel on Port logs to, named relative to the working folder unless a log folder is
// set.
const char* const LogName = "port3.log";

// Records what the listener hears for the test's life.
class LinkLogListenerTest : public ::testing::Test {
protected:
    TempDir Directory;
    // Declared before UseTime, so the clock is built before the scope that installs it and
    // outlives it.
    FakeClock Time;
    ScopedClock UseTime{Time};
    std::vector<TLinkLogLine> Heard;

    void SetUp() override {
        // The lambda holds this, so TearDown must clear the listener before the fixture's members
        // go away.
        SetLinkLogListener([this](const TLinkLogLine& line) { Heard.push_back(line); });
    }
    void TearDown() override { SetLinkLogListener({}); }

    // The heard lines as the file holds them, each with its "\r\n".
    std::string HeardBytes() const {
        // Heard text has no line end, so the end the file holds is added back for a byte-for-byte
        // compare.
        std::string bytes;
        for (const TLinkLogLine& line : Heard) {
            bytes += line.Text + "\r\n";
        }
        return bytes;
    }

    std::vector<LogEntryKind> HeardKinds() const {
        std::vector<LogEntryKind> kinds;
        for (const TLinkLogLine& line : Heard) {
            kinds.push_back(line.Kind);
        }
        return kinds;
    }
};

TEST_F(LinkLogListenerTest, HearsAnExchangeLineByLineWithTheFilesBytesWhenEachIsWritten) {
    PseudoTerminal peer;
    const std::vector<uint8_t> request = {0x20, 0x03, 0x00, 0x20, 0x00, 0x01, 0x83, 0x71};
    const std::vector<uint8_t> reply = {0x20, 0x03, 0x02, 0x00, 0x01, 0xC5, 0x83};
    {
        TComPortChannel channel(
            {.Port = Port, .Resolver = OnePort(Port, peer.SlavePath()), .Dcb = TerminalLine()});
        channel.Open();
        // The purge leaves no line of its own: the four lines checked below are the opening lines
        // and the connect line only.
        channel.Purge();
        // The request in three pieces: one line, heard once it is complete.
        channel.Write(request.data(), 1);
        // The pieces are 10 ms apart, well within the join window, so they make one sent line held
        // in memory.
        Time.Advance(10);
        channel.Write(request.data() + 1, 5);
        Time.Advance(10);
        channel.Write(request.data() + 6, 2);
        ASSERT_EQ(peer.Receive(request.size()), request);
        // Four lines are heard: the opening lines and the connect line; the sent line waits for a
        // change of kind, a gap or a flush.
        EXPECT_EQ(Heard.size(), 4u) << "the sent line is still pending";
        peer.Send(reply);
        uint8_t answer[7] = {};
        ASSERT_EQ(channel.Read(answer, 3, 1000), 3);
        // Reading the reply changes the kind, which writes out the pending sent line as the fifth
        // line heard.
        ASSERT_EQ(Heard.size(), 5u);
        EXPECT_EQ(Body(Heard.back().Text), "  < 20 03 00 20 00 01 83 71 ");
        ASSERT_EQ(channel.Read(answer + 3, 4, 1000), 4);
        // The closing purge writes out the pending received line; the destructor then writes the
        // closing lines.
        channel.Purge();
    }
    EXPECT_EQ(HeardBytes(), ReadBytes(LogName));
    // Four info lines open the block (the last is the connect line), then the sent and received
    // lines, then three closing info lines and one plain line.
    EXPECT_EQ(HeardKinds(),
              (std::vector<LogEntryKind>{lkInfo, lkInfo, lkInfo, lkInfo, lkSent, lkReceived, lkInfo,
                                         lkInfo, lkInfo, lkPlain}));
    // The traffic view reads the bytes back from the lines it hears.
    EXPECT_EQ(LoggedBytes(Heard.at(4).Text), request);
    EXPECT_EQ(LoggedBytes(Heard.at(5).Text), reply);
    // An info line carries no traffic bytes, so nothing is read back from it.
    EXPECT_EQ(LoggedBytes(Heard.at(3).Text), std::nullopt) << "COM3 подключен";
    for (const TLinkLogLine& line : Heard) {
        EXPECT_EQ(line.Event, TLinkLogEvent::Line);
        EXPECT_EQ(line.Path, LogName);
    }
}

TEST_F(LinkLogListenerTest, AFlushedEntryJoiningThePendingLineIsHeardOnceWithTheLinesKind) {
    {
        TComPortChannel channel({.Port = Port});
        // Unflushed, so it stays pending; the next entry, 100 ms later and of the same kind, joins
        // it and the flush writes both.
        channel.Log("", lkReceived, "20 ", false);
        Time.Advance(100);
        channel.Log("", lkReceived, "03 ", true);
        // A flushed entry that starts a line gives it its kind, though it leaves LastKind be.
        channel.Log("x", lkError, "", true);
    }
    EXPECT_EQ(HeardBytes(), ReadBytes(LogName));
    // Indexes 3 and 4 are the first lines after the three opening lines this channel writes.
    const std::vector<std::string> bodies = {Body(Heard.at(3).Text), Body(Heard.at(4).Text)};
    EXPECT_EQ(bodies, (std::vector<std::string>{"  > 20 03 ", "  e x"}));
    EXPECT_EQ(Heard.at(3).Kind, lkReceived);
    EXPECT_EQ(Heard.at(4).Kind, lkError);
}

TEST_F(LinkLogListenerTest, HearsThatAChannelRunsWithoutALog) {
    struct Case {
        const char* what;
        bool withLog;
        TLinkLogEvent event;
        std::string reason;
    };
    // Made first and kept for the whole test, so each channel in the loop finds the file locked.
    TComPortChannel holder({.Port = Port}); // holds the file's lock
    // The holder's opening lines, kept so each case checks only what it adds.
    const size_t opening = Heard.size();
    for (const Case& c : {Case{"held by another channel", true, TLinkLogEvent::Unavailable,
                               W("файл занят другой программой")},
                          Case{"made without a log", false, TLinkLogEvent::Off, ""}}) {
        SCOPED_TRACE(c.what);
        // Drops what the previous case added, so the size check sees one case only.
        Heard.resize(opening);
        {
            TComPortChannel channel({.Port = Port, .KeepLog = c.withLog});
            channel.Log("lost", lkInfo, "", true);
        }
        // Exactly one event per channel: the entry logged without a file is never heard as a line;
        // for a log that is off the reason is empty.
        ASSERT_EQ(Heard.size(), opening + 1);
        EXPECT_EQ(Heard.back().Event, c.event);
        EXPECT_EQ(Heard.back().Path, LogName);
        EXPECT_EQ(Heard.back().Text, c.reason);
    }
}

// Each way the file is refused, or stops taking lines, is heard once with its reason.
TEST_F(LinkLogListenerTest, HearsWhyTheLogIsNotKeptOrStopped) {
    // Every write fails with ENOSPC, so the file opens and the log stops at its first write.
    struct FullDisk : FileSystem {
        ssize_t Write(int, const void*, size_t) override {
            errno = ENOSPC;
            return -1;
        }
    };
    struct Case {
        const char* what;
        std::function<void()> plant;
        TLinkLogEvent event;
        std::string reason;
    };
    for (const Case& c :
         {Case{"a folder under the name", [] { std::filesystem::create_directory(LogName); },
               TLinkLogEvent::Unavailable, "Is a directory"},
          Case{"a fifo under the name", [] { ASSERT_EQ(::mkfifo(LogName, 0600), 0); },
               TLinkLogEvent::Unavailable, W("это не обычный файл")},
          Case{"a missing log folder", [] { SetLinkLogFolder("missing"); },
               TLinkLogEvent::Unavailable, "No such file or directory"},
          Case{"a full disk", [] {}, TLinkLogEvent::Stopped, "No space left on device"}}) {
        SCOPED_TRACE(c.what);
        // Clears the folder or fifo the previous case planted under the name.
        std::filesystem::remove_all(LogName);
        Heard.clear();
        c.plant();
        {
            FullDisk full;
            std::optional<ScopedFileSystem> useFull;
            // Only the full-disk case swaps in the failing writes; the other cases fail when the
            // file is opened.
            if (c.event == TLinkLogEvent::Stopped) {
                useFull.emplace(full);
            }
            TComPortChannel channel({.Port = Port});
            channel.Log("lost", lkInfo, "", true);
            // A second entry shows the reason is heard once, not once per lost entry.
            channel.Log("lost too", lkInfo, "", true);
        }
        // Reset before the assertions, so a failing ASSERT does not leave the missing folder set
        // for later tests.
        SetLinkLogFolder("");
        ASSERT_EQ(Heard.size(), 1u);
        EXPECT_EQ(Heard.back().Event, c.event);
        EXPECT_EQ(Heard.back().Text, c.reason);
        // With a folder set, the heard path is the folder, a slash and the log name.
        EXPECT_EQ(Heard.back().Path, c.what == std::string("a missing log folder")
                                         ? std::string("missing/") + LogName
                                         : std::string(LogName));
    }
}

TEST_F(LinkLogListenerTest, WithoutAListenerTheLogWritesAsBefore) {
    std::filesystem::create_directory("logs");
    SetLinkLogFolder("logs");
    { TComPortChannel channel({.Port = Port}); }
    SetLinkLogFolder("");
    ASSERT_FALSE(Heard.empty());
    EXPECT_EQ(Heard.front().Path, std::string("logs/") + LogName);
    // Setting an empty folder reads back as empty, so the log is back in the working folder.
    EXPECT_EQ(LinkLogFolder(), "");

    // From here no listener is set: the file must still get a whole block, and Heard must not
    // grow.
    SetLinkLogListener({});
    const std::vector<TLinkLogLine> before = Heard;
    { TComPortChannel channel({.Port = Port}); }
    EXPECT_EQ(Heard.size(), before.size());
    std::vector<std::string> bodies;
    for (const std::string& line : LogLines(LogName)) {
        bodies.push_back(Body(line));
    }
    // Without a device there is no connect line, so the file holds just the opening lines and the
    // closing lines.
    std::vector<std::string> block = OpeningBodies();
    for (const std::string& body : ClosingBodies(Port)) {
        block.push_back(body);
    }
    EXPECT_EQ(bodies, block);
}

} // namespace
} // namespace dravik::test
