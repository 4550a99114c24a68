/*
 * Tests the script codec in both directions. DecodeScript turns the controller's byte area into
 * text lines, one per command with " XX" per byte. EncodeScript parses lines back into bytes and
 * checks them against the area's 199-byte limit. The helpers wrap each call: Area zero-fills the
 * rest of the area, Decode flattens the lines into strings, Encode keeps only the Count bytes
 * produced, and EncodeFailure returns the message a single line raises. The round-trip tests
 * decode built and random areas and check that each line encodes back to the bytes it shows.
 */
#include "protocol/ScriptCodec.h"

#include "protocol/RegisterMap.h"
#include "support/Messages.h"

#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace dravik {
namespace {

using test::MessageOf;
using test::W;

TScriptArea Area(std::initializer_list<uint8_t> head) {
    TScriptArea area{};
    std::copy(head.begin(), head.end(), area.begin());
    return area;
}

std::vector<std::string> Decode(const TScriptArea& area) {
    TScriptLines lines;
    DecodeScript(area, lines);
    std::vector<std::string> out;
    out.reserve(static_cast<size_t>(lines.Count()));
    for (int i = 0; i < lines.Count(); ++i) {
        out.emplace_back(lines[i]);
    }
    return out;
}

TScriptLines Lines(std::initializer_list<const char*> lines) {
    TScriptLines out;
    for (const char* line : lines) {
        out.Add(line);
    }
    return out;
}

std::vector<uint8_t> Encode(std::initializer_list<const char*> lines) {
    const TEncodedScript encoded = EncodeScript(Lines(lines));
    return {encoded.Bytes.begin(), encoded.Bytes.begin() + encoded.Count};
}

std::string EncodeFailure(const std::string& line) {
    TScriptLines lines;
    lines.Add(line);
    return MessageOf([&] { EncodeScript(lines); });
}

using Strings = std::vector<std::string>;
using Bytes = std::vector<uint8_t>;

TEST(DecodeScript, OneLinePerCommandUpToTheEnd) {
    // Opcode 3 takes four fixed bytes; opcode 1 takes a count byte and then count + 1 data bytes,
    // so count 2 reads AA BB CC and count 0 reads just 7F. A zero opcode becomes its own " 00"
    // line and ends decoding.
    EXPECT_EQ(Decode(Area({3, 1, 2, 3, 4, 0})), (Strings{" 03 01 02 03 04", " 00"}));
    EXPECT_EQ(Decode(Area({1, 2, 0xAA, 0xBB, 0xCC, 0})), (Strings{" 01 02 AA BB CC", " 00"}));
    EXPECT_EQ(Decode(Area({1, 0, 0x7F, 0})), (Strings{" 01 00 7F", " 00"}));
    // Opcodes 4 and 5 take two bytes, 6 four, 7 three and 8 five; the byte after the last command
    // is 0 from the zero fill.
    EXPECT_EQ(Decode(Area({4, 1, 2, 5, 3, 4, 6, 1, 2, 3, 4, 7, 1, 2, 3, 8, 1, 2, 3, 4, 5})),
              (Strings{" 04 01 02", " 05 03 04", " 06 01 02 03 04", " 07 01 02 03",
                       " 08 01 02 03 04 05", " 00"}));
    EXPECT_EQ(Decode(Area({})), (Strings{" 00"}));
}

TEST(DecodeScript, TheEndOfTheArea) {
    // A command ending on byte 199 is followed by the end line read from position 200.
    TScriptArea full{};
    full[0] = 1;
    full[1] = 0xC5; // 197 data bytes + 1 closing byte = bytes 2..199
    std::vector<std::string> lines = Decode(full);
    ASSERT_EQ(lines.size(), 2u);
    // Each byte gives three characters, so the 200 bytes make a 600-character line.
    EXPECT_EQ(lines[0].size(), 200u * 3);
    EXPECT_EQ(lines[1], " 00");

    // A command running past byte 199 is completed with zeros and nothing follows.
    TScriptArea over{};
    over[0] = 1;
    // 0xC3 = 195 gives 196 data bytes at 2..197; opcode 4 at 198 needs two bytes, but only 0x11 at
    // 199 remains, so the second comes out as 00.
    over[1] = 0xC3;
    over[198] = 4;
    over[199] = 0x11;
    lines = Decode(over);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[1], " 04 11 00");
}

TEST(DecodeScript, UnknownOpcodeKeepsEarlierLines) {
    TScriptLines lines;
    lines.Add("before");
    // DecodeScript appends to the lines it is given: "before" stays, " 04 01 02" is added, and
    // opcode 9 then throws with its hex value in the message.
    EXPECT_EQ(MessageOf([&] {
                  DecodeScript(Area({4, 1, 2, 9}), lines);
              }),
              W("Ошибка чтения скрипта: Неизвестная команда \" 09\""));
    ASSERT_EQ(lines.Count(), 2);
    EXPECT_EQ(lines[1], " 04 01 02");

    TScriptLines none;
    EXPECT_EQ(MessageOf([&] { DecodeScript(Area({0xFF}), none); }),
              W("Ошибка чтения скрипта: Неизвестная команда \" FF\""));
    EXPECT_EQ(none.Count(), 0);
}

TEST(EncodeScript, AcceptsTheLineForms) {
    // Tokens of one or two hex digits in either case are accepted, so "a" and "0A" give the same
    // byte. The encoder adds no end byte of its own: a script without "00" has none.
    EXPECT_EQ(Encode({"3 1 2 a B"}), (Bytes{3, 1, 2, 0x0A, 0x0B}));
    EXPECT_EQ(Encode({" 03 01 02 0A 0B"}), (Bytes{3, 1, 2, 0x0A, 0x0B}));
    EXPECT_EQ(Encode({"01 00 05"}), (Bytes{1, 0, 5}));
    EXPECT_EQ(Encode({"\t04   01 02\r\n"}), (Bytes{4, 1, 2}));
    EXPECT_EQ(Encode({"", "   ", "; note", "04 01 02 ; note", "00"}), (Bytes{4, 1, 2, 0}));
    EXPECT_EQ(Encode({}), Bytes{});
    // The end command ends the script: only empty and comment lines may follow it.
    EXPECT_EQ(Encode({"00", "", "  ; a note", "\t"}), Bytes{0});
}

TEST(EncodeScript, RefusesTheFirstLineAfterTheEndCommand) {
    // Such a line would never reach the controller: it is refused, not dropped in silence.
    EXPECT_EQ(MessageOf([&] {
                  // " zz " would also fail as a number, but the after-end check comes first and
                  // the frame shows the trimmed line; the encoder stops there, so the later "04"
                  // is never reached.
                  EncodeScript(Lines({"04 01 02", " 00", "; ok", " zz ", "04"}));
              }),
              W("Ошибка загрузки скрипта \"zz\":\r\n"
                "Строка после команды конца (00) не будет записана"));
}

struct FailureRow {
    const char* Line;
    const char* Inner; // UTF-8
};

class EncodeFailuresTest : public testing::TestWithParam<FailureRow> {};

TEST_P(EncodeFailuresTest, RaiseWithTheLineInTheFrame) {
    const FailureRow& row = GetParam();
    EXPECT_EQ(EncodeFailure(row.Line),
              W("Ошибка загрузки скрипта \"") + row.Line + "\":\r\n" + W(row.Inner));
}

// Opcode 1 needs its count byte plus count + 1 data bytes: count 2 needs 4 and 0xFF needs 257. A
// three-digit token or a tab between tokens breaks the format. An unknown command is named in
// decimal, FF as 255. Count 0x13 = 19 needs 20 data bytes, 22 in all, one over the 21-byte line
// limit.
INSTANTIATE_TEST_SUITE_P(
    Lines, EncodeFailuresTest,
    testing::Values(FailureRow{"01 02 AA BB", "Требуется параметров: 4 (получено 3)"},
                    FailureRow{"01", "Требуется параметров: 2 (получено 0)"},
                    FailureRow{"01 FF", "Требуется параметров: 257 (получено 1)"},
                    FailureRow{"04 01", "Требуется параметров: 2 (получено 1)"},
                    FailureRow{"00 01", "Требуется параметров: 0 (получено 1)"},
                    FailureRow{"123", "Неверный формат"}, FailureRow{"0 123", "Неверный формат"},
                    FailureRow{"01\t02", "Неверный формат"},
                    FailureRow{"0g", "'$0g' is not a valid integer value"},
                    FailureRow{"04 G1 00", "'$G1' is not a valid integer value"},
                    FailureRow{"9", "Неизвестная команда \" 9\""},
                    FailureRow{"FF", "Неизвестная команда \"255\""},
                    FailureRow{"0A", "Неизвестная команда \"10\""},
                    FailureRow{"01 13 0 1 2 3 4 5 6 7 8 9 A B C D E F 10 11 12 13",
                               "Слишком много байтов в строке: 22 (не более 21)"}));

TEST(EncodeScript, FrameShowsTheTrimmedLineWithoutItsComment) {
    // The frame drops the leading spaces and the comment but keeps the space before ';'.
    EXPECT_EQ(EncodeFailure("  04 01 ; short"),
              W("Ошибка загрузки скрипта \"04 01 \":\r\nТребуется параметров: 2 (получено 1)"));
}

TEST(EncodeScript, ANulByteInTheLineIsShownAsAnEscapeWithWhatFollowsIt) {
    using namespace std::string_literals;
    // The NUL does not end the line: it is shown as \0 with the text after it. Inside a token it
    // fails the integer conversion; after "04" it breaks the format.
    EXPECT_EQ(
        EncodeFailure("04 0\0 1 2"s),
        W("Ошибка загрузки скрипта \"04 0\\0 1 2\":\r\n'$0\\0' is not a valid integer value"));
    EXPECT_EQ(EncodeFailure("04\0 01 02"s),
              W("Ошибка загрузки скрипта \"04\\0 01 02\":\r\nНеверный формат"));
}

TEST(EncodeScript, RefusesAScriptThatDoesNotFitTheController) {
    // 11 lines of 18 bytes = 198 bytes fit; one more byte still fits (199), two do not.
    TScriptLines lines;
    for (int i = 0; i < 11; ++i) {
        lines.Add("01 0F 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0");
    }
    EXPECT_EQ(EncodeScript(lines).Count, 198);
    TScriptLines fits = lines;
    fits.Add("00");
    EXPECT_EQ(EncodeScript(fits).Count, 199);
    // 198 + 3 = 201 bytes, over the 199 limit, so this line is the one named.
    lines.Add("04 01 02");
    EXPECT_EQ(MessageOf([&] { EncodeScript(lines); }),
              W("Ошибка загрузки скрипта \"04 01 02\":\r\n"
                "Скрипт слишком длинный: 201 байт (не более 199)"));
}

// Commands of 199 bytes read back with their end command in the area's last byte: the backup
// encodes to the same 200 bytes in 100 registers, and the end command is not counted against
// the 199.
TEST(EncodeScript, TheEndCommandInTheAreasLastByteFits) {
    TScriptLines lines;
    for (int i = 0; i < 10; ++i) {
        lines.Add(" 01 0F 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00"); // 18 bytes
    }
    // 10 × 18 + 3 × 5 = 195; the four-byte line below brings the commands to 199.
    for (int i = 0; i < 3; ++i) {
        lines.Add(" 03 00 00 00 00");
    }
    lines.Add(" 07 00 00 00"); // 199
    lines.Add(" 00");
    const TEncodedScript encoded = EncodeScript(lines);
    // Count includes the end byte (200); Needed, the size held against the limit, leaves it out
    // (199).
    EXPECT_EQ(encoded.Count, 200);
    EXPECT_EQ(encoded.Needed, 199);
    const std::vector<uint16_t> image = ScriptImage(encoded);
    ASSERT_EQ(image.size(), 100u);
    TScriptLines read;
    DecodeScript(ScriptAreaBytes(image.data()), read);
    EXPECT_EQ(read, lines);

    lines.Add("; a comment after the end is still no command");
    EXPECT_EQ(EncodeScript(lines).Count, 200);
    TScriptLines longer = lines;
    // longer is emptied, refilled with the 14 command lines without the end line and the comment,
    // and extended to 199 + 3 = 202 bytes.
    longer.Assign(std::vector<std::string>{});
    for (int i = 0; i < lines.Count() - 2; ++i) {
        longer.Add(lines[i]);
    }
    longer.Add(" 04 01 02");
    EXPECT_EQ(MessageOf([&] { EncodeScript(longer); }),
              W("Ошибка загрузки скрипта \"04 01 02\":\r\n"
                "Скрипт слишком длинный: 202 байт (не более 199)"));
}

TEST(EncodeScript, ReportsEveryProblemOnceInLineOrder) {
    TScriptLines lines;
    lines.Add("04 01");
    for (int i = 0; i < 11; ++i) {
        lines.Add("01 0F 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0"); // 198 bytes in all
    }
    for (const char* line : {"04 01 02", "05 01 02", "zz", "00", "; note", "03", "04"}) {
        lines.Add(line);
    }
    Strings problems;
    EncodeScript(lines, [&](int, const std::string& message) { problems.push_back(message); });
    const auto framed = [](const char* line, const char* inner) {
        return W("Ошибка загрузки скрипта \"") + line + "\":\r\n" + W(inner);
    };
    // "04 01" fails and adds no bytes, so the eleven 18-byte lines reach 198 and "04 01 02" makes
    // 201. "05 01 02" is also over but not reported again, and after "03" the trailing "04" brings
    // no second after-end report.
    EXPECT_EQ(problems,
              (Strings{framed("04 01", "Требуется параметров: 2 (получено 1)"),
                       // The length once, at the first line that does not fit; later lines are
                       // still checked.
                       framed("04 01 02", "Скрипт слишком длинный: 201 байт (не более 199)"),
                       framed("zz", "'$zz' is not a valid integer value"),
                       framed("03", "Строка после команды конца (00) не будет записана")}));
    // The raising encoder stops at the first of them.
    EXPECT_EQ(MessageOf([&] { EncodeScript(lines); }), problems.front());
}

TEST(EncodeScript, ReportsTheLengthOnceHoweverManyLinesFollow) {
    TScriptLines lines;
    // 66 lines of 3 bytes fill 198 and the 67th makes 201; the 99,933 lines after it bring no
    // further report.
    for (int i = 0; i < 100000; ++i) {
        lines.Add("04 01 02");
    }
    Strings problems;
    EncodeScript(lines, [&](int, const std::string& message) { problems.push_back(message); });
    EXPECT_EQ(problems, Strings{W("Ошибка загрузки скрипта \"04 01 02\":\r\n"
                                  "Скрипт слишком длинный: 201 байт (не более 199)")});
}

// Every line the decoder makes for a command of at most 21 bytes encodes back to its bytes.
void ExpectRoundTrip(const TScriptArea& area) {
    TScriptLines lines;
    try {
        DecodeScript(area, lines);
    } catch (const Exception&) {
        // An unknown opcode ends decoding; the lines made before it still count.
    }
    for (int i = 0; i < lines.Count(); ++i) {
        const std::string line(lines[i]);
        // Decoded lines hold three characters per byte, so their length gives the byte count, and
        // byte b sits at characters 3b + 1 and 3b + 2.
        const size_t bytes = line.size() / 3;
        if (bytes > static_cast<size_t>(ScriptLineSize)) {
            EXPECT_NE(MessageOf([&] { EncodeScript(Lines({line.c_str()})); }), "<no exception>");
            continue;
        }
        const TEncodedScript encoded = EncodeScript(Lines({line.c_str()}));
        ASSERT_EQ(encoded.Count, static_cast<int>(bytes)) << line;
        for (size_t b = 0; b < bytes; ++b) {
            EXPECT_EQ(encoded.Bytes[b], std::stoul(line.substr(b * 3 + 1, 2), nullptr, 16)) << line;
        }
    }
}

// The filler bytes 0xA2..0xBD are all above opcode 8. After the first command, decoding either
// meets one of them and stops on an unknown opcode, or it has run past index 29 and meets the zero
// fill. Counts above 18 make opcode 1 and 2 lines longer than 21 bytes.
TEST(ScriptRoundTrip, EveryOpcodeAndCount) {
    for (int opcode = 0; opcode <= 8; ++opcode) {
        for (int count = 0; count < 256; ++count) {
            TScriptArea area{};
            area[0] = static_cast<uint8_t>(opcode);
            area[1] = static_cast<uint8_t>(count);
            for (int i = 2; i < 30; ++i) {
                area[static_cast<size_t>(i)] = static_cast<uint8_t>(0xA0 + i);
            }
            ExpectRoundTrip(area);
        }
    }
}

TEST(ScriptRoundTrip, RandomAreas) {
    std::mt19937 random(20261209);
    std::uniform_int_distribution<int> opcode(0, 9);
    std::uniform_int_distribution<int> anyByte(0, 255);
    for (int run = 0; run < 2000; ++run) {
        TScriptArea area{};
        for (auto& b : area) {
            // Mostly valid opcodes with small counts, so that scripts run long.
            b = static_cast<uint8_t>(run % 2 == 0 ? anyByte(random) : opcode(random) % 9);
        }
        ExpectRoundTrip(area);
    }
}

} // namespace
} // namespace dravik
