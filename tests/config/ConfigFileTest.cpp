/*
 * Pins the terminal configuration's file format: ConfigToXml writes a TTerminalConfig as XML text,
 * ParseConfig and ReadConfigFile read that text back, and SaveConfigFile writes it to disk. A
 * worked example fixes the written bytes exactly. Round trips check the escaping, the code-page
 * 1251 characters sent as numeric references, and which tank thresholds survive. Table cases pin
 * how reading handles letter case, duplicates, unknown children and malformed numbers. Failures
 * are checked by their message text, which names the canonical full path of the file.
 */
#include "config/ConfigFile.h"

#include "support/Files.h"
#include "support/Messages.h"
#include "support/TempFolder.h"

#include <unistd.h>

#include <gtest/gtest.h>

namespace dravik {
namespace {

using test::MessageOf;
using test::ReadBytes;
using test::TTempFolder;
using test::W;
using test::WriteBytes;

// The written form uses CRLF line ends and two-space indent steps, and writes all 16 tank items,
// disabled ones too. An enabled tank is written with active -1 and a disabled one with 0. Script
// items keep their leading spaces.
const std::string WorkedExample =
    "<?xml version=\"1.0\" encoding=\"iso-8859-1\"?>\r\n"
    "  <configure>\r\n"
    "    <tanks>\r\n"
    "      <item index=\"0\" active=\"-1\" hmin=\"10\" hmax=\"50\" hhigh=\"90\"/>\r\n"
    "      <item index=\"1\" active=\"0\" hmin=\"0\" hmax=\"0\" hhigh=\"0\"/>\r\n"
    "      <item index=\"2\" active=\"0\" hmin=\"0\" hmax=\"0\" hhigh=\"0\"/>\r\n"
    "      <item index=\"3\" active=\"0\" hmin=\"0\" hmax=\"0\" hhigh=\"0\"/>\r\n"
    "      <item index=\"4\" active=\"0\" hmin=\"0\" hmax=\"0\" hhigh=\"0\"/>\r\n"
    "      <item index=\"5\" active=\"0\" hmin=\"0\" hmax=\"0\" hhigh=\"0\"/>\r\n"
    "      <item index=\"6\" active=\"0\" hmin=\"0\" hmax=\"0\" hhigh=\"0\"/>\r\n"
    "      <item index=\"7\" active=\"0\" hmin=\"0\" hmax=\"0\" hhigh=\"0\"/>\r\n"
    "      <item index=\"8\" active=\"0\" hmin=\"0\" hmax=\"0\" hhigh=\"0\"/>\r\n"
    "      <item index=\"9\" active=\"0\" hmin=\"0\" hmax=\"0\" hhigh=\"0\"/>\r\n"
    "      <item index=\"10\" active=\"0\" hmin=\"0\" hmax=\"0\" hhigh=\"0\"/>\r\n"
    "      <item index=\"11\" active=\"0\" hmin=\"0\" hmax=\"0\" hhigh=\"0\"/>\r\n"
    "      <item index=\"12\" active=\"0\" hmin=\"0\" hmax=\"0\" hhigh=\"0\"/>\r\n"
    "      <item index=\"13\" active=\"0\" hmin=\"0\" hmax=\"0\" hhigh=\"0\"/>\r\n"
    "      <item index=\"14\" active=\"0\" hmin=\"0\" hmax=\"0\" hhigh=\"0\"/>\r\n"
    "      <item index=\"15\" active=\"0\" hmin=\"0\" hmax=\"0\" hhigh=\"0\"/>\r\n"
    "    </tanks>\r\n"
    "    <script>\r\n"
    "      <item> 04 01 02</item>\r\n"
    "      <item> 00</item>\r\n"
    "    </script>\r\n"
    "  </configure>\r\n";

// Only tank 0 is set; every other tank stays default, and the example shows a default tank written
// as disabled with zero thresholds.
TTerminalConfig WorkedRecord() {
    TTerminalConfig config;
    config.Tanks[0] = {1, 10, 50, 90};
    config.Script.Add(" 04 01 02");
    config.Script.Add(" 00");
    return config;
}

TTerminalConfig Loaded(const std::string& bytes) {
    TTerminalConfig config;
    config.Tanks[5] = {1, 7, 7, 7}; // a load replaces whatever was there
    config.Script.Add("old");
    config = ParseConfig(bytes);
    return config;
}

TEST(ConfigFile, WritesTheWorkedExampleByteForByteAndReadsItBack) {
    // Checking the literal's own length catches an accidental edit to WorkedExample here, before
    // it can show up as a mismatch with the writer.
    ASSERT_EQ(WorkedExample.size(), 1220u);
    const std::string written = ConfigToXml(WorkedRecord());
    EXPECT_EQ(written, WorkedExample);
    EXPECT_EQ(Loaded(written), WorkedRecord());
}

// Fragment is found by plain substring search, so its CRLFs and indentation must match exactly.
// Expected differs from Record only where reading narrows a value.
struct TRoundTrip {
    const char* Name;
    TTerminalConfig Record;
    std::string Fragment; // a piece the written file holds
    TTerminalConfig Expected;
};

TTerminalConfig WithLines(const std::vector<std::string>& lines) {
    TTerminalConfig config;
    config.Script.Assign(lines);
    return config;
}

TTerminalConfig WithArea(const std::vector<std::string>& lines, const std::string& area) {
    TTerminalConfig config = WithLines(lines);
    config.ScriptArea = area;
    return config;
}

TTerminalConfig WithTank(int index, TTankRecord tank) {
    TTerminalConfig config;
    config.Tanks[static_cast<size_t>(index)] = tank;
    return config;
}

TEST(ConfigFile, RoundTripsRecordsThroughTheWrittenText) {
    const std::string letters = W("Насос №1");
    // An empty script is written as <script/> and an empty line as <item/>. The five markup
    // characters become named entities, and bytes of 0x80 and above become hex references, so byte
    // 0xC0 is written as &#xC0;. A disabled tank keeps thresholds from 0 to 255, while 256 and -1
    // read back as 0. An enabled tank keeps any value, -5 included. The script area is written as
    // its own element after </script>.
    const TRoundTrip cases[] = {
        {"no script lines", TTerminalConfig{}, "\r\n    <script/>\r\n  </configure>\r\n",
         TTerminalConfig{}},
        {"empty and blank lines", WithLines({"", "  ", " 00 "}),
         "<item/>\r\n      <item>  </item>\r\n      <item> 00 </item>",
         WithLines({"", "  ", " 00 "})},
        {"markup characters", WithLines({"<&'\">"}), "<item>&lt;&amp;&apos;&quot;&gt;</item>",
         WithLines({"<&'\">"})},
        {"code page 1251", WithLines({letters, "\xC0"}),
         "<item>&#xCD;&#xE0;&#xF1;&#xEE;&#xF1; &#xB9;1</item>\r\n      <item>&#xC0;</item>",
         WithLines({letters, "\xC0"})},
        {"a disabled tank's thresholds come back, so a backup restores them",
         WithTank(3, {0, 5, 50, 90}),
         "<item index=\"3\" active=\"0\" hmin=\"5\" hmax=\"50\" hhigh=\"90\"/>",
         WithTank(3, {0, 5, 50, 90})},
        {"a disabled tank's threshold beyond a byte reads as 0", WithTank(4, {0, 256, -1, 255}),
         "<item index=\"4\" active=\"0\" hmin=\"256\" hmax=\"-1\" hhigh=\"255\"/>",
         WithTank(4, {0, 0, 0, 255})},
        {"a script area kept whole after the lines, where readers of lines pass it by",
         WithArea({" 04 01 02"}, "04010209AA"),
         "<item> 04 01 02</item>\r\n    </script>\r\n    <scriptarea>04010209AA</scriptarea>\r\n"
         "  </configure>",
         WithArea({" 04 01 02"}, "04010209AA")},
        {"any thresholds of an enabled tank", WithTank(15, {1, -5, 0, 150}),
         "<item index=\"15\" active=\"-1\" hmin=\"-5\" hmax=\"0\" hhigh=\"150\"/>",
         WithTank(15, {1, -5, 0, 150})},
    };
    for (const TRoundTrip& c : cases) {
        SCOPED_TRACE(c.Name);
        const std::string written = ConfigToXml(c.Record);
        EXPECT_NE(written.find(c.Fragment), std::string::npos) << written;
        // All non-ASCII content travels as character references, so the written file holds only
        // bytes below 0x80.
        for (const char byte : written) {
            EXPECT_LT(static_cast<unsigned char>(byte), 0x80);
        }
        EXPECT_EQ(Loaded(written), c.Expected);
    }
}

// The attribute name is matched ignoring case, so "HMIN" finds hmin, and a missing attribute gives
// the default 99. Text that is present but is not a whole number gives -1, not the default.
// Leading spaces and a sign are allowed, but trailing spaces are not. The prefixes $, x and 0x
// mean hex in any case, so "-$10" is -16. Values beyond the int64 range give -1, and so does
// "$8000000000000000", rather than wrapping to a negative number.
TEST(ConfigFile, ConvertsIntegerAttributesAs64BitNumbers) {
    const std::pair<std::string, int64_t> cases[] = {
        {"10", 10},
        {"-10", -10},
        {"+7", 7},
        {"  12", 12},
        {"$1A", 26},
        {"$1a", 26},
        {"x1A", 26},
        {"X1a", 26},
        {"0x1A", 26},
        {"0X1a", 26},
        {"-0x10", -16},
        {"-$10", -16},
        {"12 ", -1},
        {"", -1},
        {"True", -1},
        {"1.5", -1},
        {"0x", -1},
        {"$", -1},
        {"- 1", -1},
        {"9223372036854775807", INT64_MAX},
        {"-9223372036854775808", INT64_MIN},
        {"9223372036854775808", -1},
        {"$7FFFFFFFFFFFFFFF", INT64_MAX},
        {"$8000000000000000", -1},
    };
    for (const auto& [text, value] : cases) {
        SCOPED_TRACE(text);
        // A fresh node is made for each case, so it holds exactly one hmin attribute.
        TXmlNode item;
        item.AddAttribute("hmin", text);
        EXPECT_EQ(ReadIntegerAttribute(item, "HMIN", 99), value);
        EXPECT_EQ(ReadIntegerAttribute(item, "hmax", 99), 99);
    }
}

// Tanks lists only the tanks that differ from the default; every other tank is expected to stay
// default.
struct TLoad {
    const char* Name;
    std::string Body; // inside <configure>
    std::vector<std::pair<int, TTankRecord>> Tanks;
    std::vector<std::string> Script;
};

// Only an index from 0 to 15 selects a tank, and indexes that are missing, non-numeric, negative,
// 16 or empty are skipped. A threshold missing from an enabled item reads as -1. A later enabled
// duplicate overwrites an earlier item, but a disabled one does not. Of duplicate attributes or
// sections, the last one counts.
TEST(ConfigFile, FillsTheRecordByTheLookupRules) {
    // Index and thresholds keep their low 32 bits: 4294967297 (2^32+1) gives index 1, 4294967306
    // gives 10, and $FFFFFFFF gives -1. "active" is tested on the full 64-bit value: "True" and ""
    // read as -1, which is nonzero, so they enable; 4294967296 also enables even though its low
    // bits are zero. A missing active, or $0, leaves the tank disabled. Every script child becomes
    // a line: a comment's text, CDATA, text with its CRLFs, and "" for an element child, with
    // &#xC0; giving byte 0xC0. Whitespace-only text between children is not a line.
    const TLoad cases[] = {
        {"an enabled item without a threshold reads it as -1",
         "<tanks><item index='2' active='1' hmax='50'/></tanks>",
         {{2, {1, -1, 50, -1}}},
         {}},
        {"items without a usable index are skipped",
         "<tanks><item active='1'/><item index='x' active='1'/><item index='-1' active='1'/>"
         "<item index='16' active='1'/><item index='' active='1'/>"
         "<item index='15' active='1' hmin='1' hmax='2' hhigh='3'/></tanks>",
         {{15, {1, 1, 2, 3}}},
         {}},
        {"the low 32 bits of an index and of a threshold",
         "<tanks><item index='4294967297' active='1' hmin='4294967306' hmax='0x1F' "
         "hhigh='$FFFFFFFF'/></tanks>",
         {{1, {1, 10, 31, -1}}},
         {}},
        {"active: anything but zero enables",
         "<tanks><item index='0' active='2'/><item index='1' active='True'/>"
         "<item index='2' active=''/><item index='3' active='0'/><item index='4'/>"
         "<item index='5' active='$0'/><item index='6' active='4294967296'/></tanks>",
         {{0, {1, -1, -1, -1}}, {1, {1, -1, -1, -1}}, {2, {1, -1, -1, -1}}, {6, {1, -1, -1, -1}}},
         {}},
        {"a later enabled duplicate overwrites, a later disabled one does not",
         "<tanks><item index='1' active='1' hmin='1' hmax='2' hhigh='3'/>"
         "<item index='1' active='1' hmin='4' hmax='5' hhigh='6'/>"
         "<item index='1' active='0' hmin='7' hmax='8' hhigh='9'/></tanks>",
         {{1, {1, 4, 5, 6}}},
         {}},
        {"the last of duplicate attributes, letter case ignored",
         "<tanks><item INDEX='1' index='2' Active='1' hmin='1' HMIN='9'/></tanks>",
         {{2, {1, 9, -1, -1}}},
         {}},
        {"any order, any child name, comments skipped",
         "<tanks><!-- x --><tank index='9' active='1' hmin='1' hmax='2' hhigh='3'/>"
         "<item index='0' active='1' hmin='4' hmax='5' hhigh='6'/>text</tanks>",
         {{9, {1, 1, 2, 3}}, {0, {1, 4, 5, 6}}},
         {}},
        {"section names ignoring case, the last one used",
         "<TANKS><item index='1' active='1'/></TANKS><Tanks><item index='2' active='1'/></Tanks>"
         "<Script><item>a</item></Script><SCRIPT><item>b</item></SCRIPT>",
         {{2, {1, -1, -1, -1}}},
         {"b"}},
        {"every script child is a line, whatever its kind",
         "<script>\r\n<item> 04</item><line/><!-- note --><![CDATA[ <x> ]]>\r\nloose text\r\n"
         "<item><b/></item><item>&lt;&#xC0;</item></script>",
         {},
         {" 04", "", " note ", " <x> ", "\r\nloose text\r\n", "", "<\xC0"}},
        {"a script of layout only has no lines", "<script>\r\n    </script>", {}, {}},
        {"no sections load empty", "<other/>", {}, {}},
        {"no content at all", "", {}, {}},
    };
    for (const TLoad& c : cases) {
        SCOPED_TRACE(c.Name);
        TTerminalConfig expected;
        for (const auto& [index, tank] : c.Tanks) {
            expected.Tanks[static_cast<size_t>(index)] = tank;
        }
        expected.Script.Assign(c.Script);
        EXPECT_EQ(Loaded("<configure>" + c.Body + "</configure>"), expected);
    }
}

// The document element may have any name, its closing tag may differ from the opening one in
// letter case, and a UTF-8 byte-order mark before the prolog is accepted.
TEST(ConfigFile, LoadsADocumentElementOfAnyNameAndAPrologOfAnyKind) {
    std::string file = WorkedExample;
    // The first and last occurrences of "configure" are the opening and closing tags.
    file.replace(file.find("configure"), 9, "settings");
    file.replace(file.rfind("configure"), 9, "SETTINGS");
    EXPECT_EQ(Loaded(file), WorkedRecord());
    EXPECT_EQ(Loaded("\xEF\xBB\xBF" + WorkedExample), WorkedRecord());

    const TTerminalConfig config = ReadConfigFile(DRAVIK_TEST_DATA "/config/hand_edited.cfg");
    TTerminalConfig expected;
    expected.Tanks[0] = {1, 10, 50, 90};
    expected.Tanks[3] = {0, 5, 50, 90}; // a disabled tank keeps its thresholds
    expected.Tanks[7] = {1, 26, 40, 95};
    expected.Script.Assign({" 04 01 02", W(" 00 Конец")});
    EXPECT_EQ(config, expected);
}

// Saving over a longer file leaves only the new bytes, with no tail of the 5000-byte content.
TEST(ConfigFile, SavesAndLoadsFilesAndNamesTheFullPathWhenItCannot) {
    TTempFolder folder;
    const std::string path = folder.File("a.cfg");
    WriteBytes(path, std::string(5000, 'x'));
    SaveConfigFile(path, WorkedRecord());
    EXPECT_EQ(ReadBytes(path), WorkedExample); // the longer old content is gone

    TTerminalConfig config;
    config = ReadConfigFile(path);
    EXPECT_EQ(config, WorkedRecord());

    // Changing into the folder lets the relative names below resolve inside it; the directory is
    // changed back to / at the end so it does not stay inside the temporary folder.
    ASSERT_EQ(::chdir(folder.Path.c_str()), 0);
    // canonical resolves any symbolic links in the temporary path, so the expected text matches
    // the full path the message shows.
    const std::string full = std::filesystem::canonical(folder.Path).string();
    // "./sub/../" is resolved by its text even though sub does not exist, leaving full +
    // "/missing.cfg".
    EXPECT_EQ(MessageOf([] { ReadConfigFile("./sub/../missing.cfg"); }),
              "Cannot open file \"" + full + "/missing.cfg\". No such file or directory");
    // File names are UTF-8 on disk and Windows-1251 inside the message.
    EXPECT_EQ(MessageOf([] { ReadConfigFile("Документы/x.cfg"); }),
              "Cannot open file \"" + full + W("/Документы/x.cfg\". No such file or directory"));
    // "." names the folder itself, so the message shows the bare full path with no "/." after it.
    EXPECT_EQ(MessageOf([] { ReadConfigFile("."); }),
              "Cannot open file \"" + full + "\". Is a directory");
    // Parse errors carry no path. Text before the document element is rejected, and an empty file
    // has no document element at all.
    WriteBytes(path, "  text<configure/>");
    EXPECT_EQ(MessageOf([&] { ReadConfigFile(path); }),
              "Invalid Document: Unexpected text in file prolog");
    WriteBytes(path, "");
    EXPECT_EQ(MessageOf([&] { ReadConfigFile(path); }),
              "Invalid Document: No document element found");
    ASSERT_EQ(::chdir("/"), 0);
}

} // namespace
} // namespace dravik
