// A script area that could not be decoded goes back whole: a write of the lines it gave sends the
// area, a write of lines the user changed sends those lines, and a damaged area is refused.
#include "protocol/KeptScriptArea.h"

#include "protocol/ConfigCheck.h"
#include "protocol/RegisterMap.h"
#include "support/Messages.h"

#include <gtest/gtest.h>

namespace dravik {
namespace {

using test::W;

// A command of this program, then one of newer firmware (09), then bytes only it can read.
TScriptArea ForeignArea() {
    TScriptArea area{};
    const uint8_t start[] = {0x04, 0x01, 0x02, 0x09, 0xAA};
    for (size_t i = 0; i < area.size(); ++i) {
        area[i] = i < sizeof start ? start[i] : static_cast<uint8_t>(i);
    }
    return area;
}

// Opcode 1 with 30 parameter bytes: a command this program knows, on a line too long to type.
TScriptArea LongLineArea() {
    TScriptArea area{};
    area[0] = 0x01;
    area[1] = 29;
    area[32] = 0xFF;
    return area;
}

TTerminalConfig Read(const TScriptArea& area) {
    TTerminalConfig config;
    try {
        DecodeScript(area, config.Script);
    } catch (const TScriptDecodeError&) {
    }
    config.ScriptArea = ScriptAreaText(area);
    return config;
}

TEST(KeptScriptArea, TheLinesAsReadSendTheWholeArea) {
    for (const TScriptArea& area : {ForeignArea(), LongLineArea()}) {
        const TTerminalConfig config = Read(area);
        EXPECT_EQ(ConfigProblems(config), std::vector<std::string>());
        const TEncodedScript sent = CheckConfig(config);
        EXPECT_EQ(sent.Count, ScriptAreaSize);
        EXPECT_EQ(sent.Bytes, area);
        EXPECT_EQ(ScriptImage(sent).size(), static_cast<size_t>(ScriptRegisterCount));
    }
    EXPECT_EQ(ScriptAreaText(ForeignArea()).substr(0, 12), "04010209AA05");
    EXPECT_EQ(ScriptAreaText(ForeignArea()).size(), 400u);
}

TEST(KeptScriptArea, LinesTheUserChangedAreWhatIsSent) {
    TTerminalConfig config = Read(ForeignArea());
    config.Script.Add(" 00");
    const TEncodedScript sent = CheckConfig(config);
    EXPECT_EQ(sent.Count, 4);
    EXPECT_EQ(sent.Bytes[3], 0x00);
}

TEST(KeptScriptArea, AnAreaThatCannotBeWhatWasReadIsRefused) {
    const std::string damaged = W("Область скрипта в файле (scriptarea) повреждена. Удалите "
                                  "элемент scriptarea из файла, чтобы записать строки скрипта");
    const TTerminalConfig good = Read(ForeignArea());
    const struct {
        const char* Name;
        std::string Area;
    } cases[] = {
        {"a digit short", good.ScriptArea.substr(1)},
        {"a digit too many", good.ScriptArea + "0"},
        {"not a digit", "G" + good.ScriptArea.substr(1)},
        {"a script read in full", std::string(400, '0')},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        TTerminalConfig config = good;
        config.ScriptArea = c.Area;
        EXPECT_EQ(ConfigProblems(config), std::vector<std::string>{damaged});
    }
    TTerminalConfig spaced = good;
    spaced.ScriptArea = good.ScriptArea.substr(0, 200) + "\r\n " + good.ScriptArea.substr(200);
    EXPECT_EQ(CheckConfig(spaced).Bytes, ForeignArea());
}

} // namespace
} // namespace dravik
