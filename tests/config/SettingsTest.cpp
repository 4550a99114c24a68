/*
 * Checks the settings functions on plain text and on real files in a temporary folder: turning
 * port text into a number, naming the settings file after the executable, reading and rewriting
 * the port key, and mapping port numbers to device paths. Saves are judged by whole-file contents
 * and by the folder's names, so any change beyond the one key, and any leftover file, shows.
 * Faults are injected by installing a FileSystem subclass with ScopedFileSystem for one scope. A
 * resolver made once from a file is compared with fresh lookups, so its snapshot of the map can be
 * told apart from the file.
 */
#include "config/Settings.h"

#include "platform/posix/base/FileSystem.h"
#include "support/Files.h"
#include "support/Messages.h"
#include "support/TempFolder.h"

#include <cerrno>

#include <gtest/gtest.h>

namespace dravik {
namespace {

using test::MessageOf;
using test::ReadBytes;
using test::TTempFolder;
using test::WriteBytes;

const std::string SettingsFixture = DRAVIK_TEST_DATA "/config/settings.ini";

TEST(Settings, ConvertsThePortValue) {
    // Hex is read after 0x, 0X or $, and a leading space is allowed only before plain decimals.
    // Results wrap modulo 256, e.g. 300 gives 44 and -1 gives 255. Text that does not parse fully,
    // or lies outside the 32-bit range, gives 1: 2147483648 and $FFFFFFFF do, but 0x7FFFFFFF gives
    // 255.
    const std::pair<std::string, int> cases[] = {
        {"5", 5},           {"0x0A", 10},        {"0X0a", 10},      {"$0A", 10},
        {"$0a", 10},        {" 7", 7},           {"+3", 3},         {"256", 0},
        {"257", 1},         {"300", 44},         {"-1", 255},       {"2147483647", 255},
        {"-2147483648", 0}, {"0x7FFFFFFF", 255}, {"abc", 1},        {"", 1},
        {"7 ", 1},          {"0x", 1},           {"$", 1},          {" 0x0A", 1},
        {"x0A", 1},         {"10000000000", 1},  {"2147483648", 1}, {"$FFFFFFFF", 1},
    };
    for (const auto& [text, port] : cases) {
        SCOPED_TRACE(text);
        EXPECT_EQ(PortFromSettingText(text), port);
    }
}

TEST(Settings, FormsTheFileNameFromTheExecutable) {
    // Only the last extension of the final name is swapped for .ini, and dots in folder names are
    // ignored. A name that is all extension, like .hidden, loses it entirely.
    const std::pair<std::string, std::string> cases[] = {
        {"/opt/dravik/dravik_conf", "/opt/dravik/dravik_conf.ini"},
        {"/opt/tools/tank.exe", "/opt/tools/tank.ini"},
        {"/opt/x.d/tank", "/opt/x.d/tank.ini"},
        {"/a/b.c.d", "/a/b.c.ini"},
        {"tank", "tank.ini"},
        {"/a/.hidden", "/a/.ini"},
    };
    for (const auto& [executable, settings] : cases) {
        EXPECT_EQ(SettingsPathFor(executable), settings);
    }
    // The running test binary's own settings path: absolute, and named after the executable
    // test_config.
    const std::string own = SettingsFilePath();
    EXPECT_EQ(own.front(), '/');
    EXPECT_TRUE(own.ends_with("/test_config.ini")) << own;
}

TEST(Settings, ReadsThePortAndGivesOneForAnythingMissing) {
    TTempFolder folder;
    const std::string path = folder.File("s.ini");
    // A file that does not exist yet gives the default 1.
    EXPECT_EQ(LoadPortSetting(path), 1);
    EXPECT_EQ(LoadPortSetting(SettingsFixture), 3);
    // Section and key match in any letter case, and spaces around the value are trimmed. A missing
    // section, key or value gives 1, while -1 wraps to 255.
    const std::pair<std::string, int> cases[] = {
        {"[CONN]\r\nPORT = 0x0A \r\n", 10}, {"[conn]\r\nport=-1\r\n", 255}, {"[conn]\r\n", 1},
        {"[other]\r\nport=5\r\n", 1},       {"[conn]\r\nport=\r\n", 1},
    };
    for (const auto& [text, port] : cases) {
        SCOPED_TRACE(text);
        WriteBytes(path, text);
        EXPECT_EQ(LoadPortSetting(path), port);
    }
}

TEST(Settings, WritesThePortKeepingTheRestOfTheFile) {
    TTempFolder folder;
    const std::string path = folder.File("s.ini");
    // Into a missing file, the save writes just the section and key, with CRLF line ends.
    SavePortSetting(path, 7);
    EXPECT_EQ(ReadBytes(path), "[conn]\r\nport=7\r\n");

    std::string expected = ReadBytes(SettingsFixture);
    WriteBytes(path, expected);
    SavePortSetting(path, 255);
    // The fixture's spaced "port = 3" line comes back as "port=255"; every other byte stays as it
    // was.
    expected.replace(expected.find("port = 3"), 8, "port=255");
    EXPECT_EQ(ReadBytes(path), expected);
    EXPECT_EQ(LoadPortSetting(path), 255);
    // 0 is stored and read back as 0, not as the missing-value default 1.
    SavePortSetting(path, 0);
    EXPECT_EQ(LoadPortSetting(path), 0);
    // The companion lock stays: removing it would let two saves lock two different files.
    EXPECT_EQ(folder.Names(), (std::set<std::string>{"s.ini", "s.ini.lock"}));
}

// Fails every read or every rename.
class TBrokenFileSystem : public FileSystem {
public:
    explicit TBrokenFileSystem(bool reads) : Reads(reads) {}
    // errno is set before the real call too, so a passing call may leave EIO behind; only the
    // chosen operation fails.
    ssize_t Read(int fd, void* data, size_t size) override {
        errno = EIO;
        return Reads ? -1 : FileSystem::Read(fd, data, size);
    }
    int RenameAt(int fromFolder, const char* from, int toFolder, const char* to) override {
        errno = EROFS;
        return Reads ? FileSystem::RenameAt(fromFolder, from, toFolder, to) : -1;
    }

private:
    bool Reads;
};

TEST(Settings, RaisesWhenThePortCannotBeWrittenAndKeepsTheOldFile) {
    TTempFolder folder;
    const std::string path = folder.File("s.ini");
    const std::string old = "[conn]\r\nport=3\r\n[keep]\r\nthis=1\r\n";
    // A failed read and a failed rename give the same message, and both leave the old content with
    // no temporary file.
    for (const bool reads : {true, false}) {
        WriteBytes(path, old);
        TBrokenFileSystem broken(reads);
        ScopedFileSystem scoped(broken);
        EXPECT_EQ(MessageOf([&] { SavePortSetting(path, 9); }), "Unable to write to " + path);
    }
    EXPECT_EQ(ReadBytes(path), old);
    EXPECT_EQ(folder.Names(), (std::set<std::string>{"s.ini", "s.ini.lock"}));
    // A missing folder fails the same way, and the message keeps the path as given.
    EXPECT_EQ(MessageOf([&] { SavePortSetting(folder.File("none/s.ini"), 9); }),
              "Unable to write to " + folder.Path + "/none/s.ini");
}

TEST(Settings, MapsPortNumbersToDevices) {
    TTempFolder folder;
    const std::string mapped = folder.File("mapped.ini");
    WriteBytes(mapped, "[Ports]\r\nCOM3 = /dev/serial/by-id/usb-x \r\ncom40=/dev/ttyX\r\n"
                       "com97=/dev/ttyY\r\ncom5=\r\n[conn]\r\ncom6=/dev/not-here\r\n");
    const std::string none = folder.File("none.ini");
    struct Case {
        int32_t Port;
        std::string Plain;  // without a settings file
        std::string Mapped; // with the "ports" section above
    };
    // Without a map, 1..32 are ttyS0..31, 33..64 are ttyUSB0..31 and 65..96 are ttyACM0..31, e.g.
    // 40 is ttyUSB7; anything else is empty. The [Ports] map, matched in any case with trimmed
    // values, overrides these and reaches 97. It ignores empty values and keys in other sections.
    const Case cases[] = {
        {1, "/dev/ttyS0", "/dev/ttyS0"},
        {3, "/dev/ttyS2", "/dev/serial/by-id/usb-x"},
        {5, "/dev/ttyS4", "/dev/ttyS4"}, // an empty value leaves the table's device
        {6, "/dev/ttyS5", "/dev/ttyS5"},
        {32, "/dev/ttyS31", "/dev/ttyS31"},
        {33, "/dev/ttyUSB0", "/dev/ttyUSB0"},
        {40, "/dev/ttyUSB7", "/dev/ttyX"},
        {64, "/dev/ttyUSB31", "/dev/ttyUSB31"},
        {65, "/dev/ttyACM0", "/dev/ttyACM0"},
        {96, "/dev/ttyACM31", "/dev/ttyACM31"},
        {97, "", "/dev/ttyY"},
        {0, "", ""},
        {-1, "", ""},
        {255, "", ""},
    };
    const TPortResolver resolver = MakePortResolver(mapped);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Port);
        EXPECT_EQ(PortDevicePath(c.Port, none), c.Plain);
        EXPECT_EQ(PortDevicePath(c.Port, mapped), c.Mapped);
        // The resolver read once must give the same answers as the per-call lookup.
        EXPECT_EQ(resolver(c.Port), c.Mapped);
    }
    EXPECT_EQ(PortDevicePath(3, SettingsFixture), "/dev/serial/by-id/usb-FTDI_FT232R-if00-port0");
}

TEST(Settings, AddsADeviceUnderTheFirstFreeNumberFrom97KeepingTheRest) {
    TTempFolder folder;
    const std::string path = folder.File("dravik_conf.ini");
    WriteBytes(path, "[conn]\r\nport=3\r\n[ports]\r\ncom97=/dev/ttyY\r\ncom99=/dev/ttyZ\r\n");
    const TPortResolver resolver = MakePortResolver(path);
    // The search starts at 97 by default; 97 and 99 are taken, so the answer is 98.
    EXPECT_EQ(FreePortNumber(resolver), 98);
    EXPECT_EQ(FreePortNumber(resolver, 1), 98) << "the fixed table takes 1..96";
    // The new key goes after the last key of the ports section, here the end of the file, and
    // nothing else changes.
    SavePortDevice(path, 98, "/dev/ttyXR0");
    EXPECT_EQ(ReadBytes(path),
              "[conn]\r\nport=3\r\n[ports]\r\ncom97=/dev/ttyY\r\ncom99=/dev/ttyZ\r\n"
              "com98=/dev/ttyXR0\r\n");
    EXPECT_EQ(FreePortNumber(resolver), 98) << "a resolver keeps the map it read";
    EXPECT_EQ(FreePortNumber(MakePortResolver(path)), 100);
    // When every number is taken, there is no free one.
    EXPECT_EQ(FreePortNumber([](int32_t) { return std::string("/dev/ttyS0"); }), std::nullopt);
    EXPECT_EQ(MessageOf([&] { SavePortDevice(folder.File("no/folder/x.ini"), 97, "/dev/ttyQ"); }),
              "Unable to write to " + folder.File("no/folder/x.ini"));
}

} // namespace
} // namespace dravik
