// A write against a scripted controller on a pseudo-terminal: what goes on the wire when the
// configuration is refused (nothing), when it is written (the same writes as ever, then their
// read-backs), and which answers to the read-backs fail it.
#include "protocol/ConfigTransfer.h"
#include "protocol/Terminal.h"
#include "support/Frames.h"
#include "support/Messages.h"
#include "support/PseudoTerminal.h"
#include "support/RegisterPeer.h"
#include "support/TempDir.h"

#include <filesystem>
#include <utility>

#include <gtest/gtest.h>

namespace dravik {
namespace {

using test::MessageOf;
using test::TBytes;
using test::TPeerReply;
using test::TRegisterPeer;
using test::TRegisters;
using test::W;

constexpr const char* NoException = "<no exception>";
// The function, start and count of a request.
std::array<int, 3> Head(const TBytes& request) {
    return {request[1], request[2] << 8 | request[3], request[4] << 8 | request[5]};
}

constexpr int ThresholdStart = 36;
constexpr int ScriptStart = 256;

// Tells a write's read-backs by what they ask, not by their number, which a repeat on a busy
// machine would shift: a read of a block after the thresholds have been written.
class TReadBackSpotter {
public:
    // Whether request is a read of start that comes after the write of the thresholds.
    bool IsReadBack(const TBytes& request, int start) {
        const auto [function, first, count] = Head(request);
        static_cast<void>(count);
        Written = Written || (function == 0x10 && first == ThresholdStart);
        return Written && function == 0x03 && first == start;
    }

private:
    bool Written = false;
};

TTerminalConfig Written() {
    TTerminalConfig config;
    config.Tanks[0] = {1, 10, 50, 90};
    config.Tanks[15] = {1, 20, 30, 40};
    config.Script.Assign(std::vector<std::string>{" 04 01 02", " 03 01 02 03 04", " 00"});
    return config;
}

// A controller that already holds something else in every register.
TRegisters Previous() {
    TRegisters registers{};
    registers.fill(0x5A5A);
    return registers;
}

// The heads of the requests a peer received, a repeat of the same request counted once.
std::vector<std::array<int, 3>> DistinctHeads(const std::vector<TBytes>& received) {
    std::vector<std::array<int, 3>> heads;
    const TBytes* previous = nullptr;
    for (const TBytes& request : received) {
        if (previous == nullptr || *previous != request) {
            heads.push_back(Head(request));
        }
        previous = &request;
    }
    return heads;
}

// The answer to a read of 36..67 with the low byte of one of its registers changed.
TBytes WithLowByte(TBytes answer, size_t registerOffset, uint8_t value) {
    answer[3 + 2 * registerOffset + 1] = value;
    answer.resize(answer.size() - 2);
    return test::Framed(answer);
}

class WriteVerifyTest : public ::testing::Test {
protected:
    test::TempDir Dir; // the link log lands in the current directory
    test::PseudoTerminal Line;
    TTerminal Terminal{{.Resolver = FixedDevice(Line.SlavePath())}};
};

TEST_F(WriteVerifyTest, AValidWriteSendsTheSameWritesAndThenReadsEachBlockBack) {
    TRegisterPeer peer(Line, Previous());
    EXPECT_EQ(MessageOf([&] { WriteConfig(Terminal, Written()); }), NoException);
    peer.Stop();
    const std::vector<std::array<int, 3>> heads = DistinctHeads(peer.Received());
    // The script is read back over its whole area, so that no read-back answer has the byte
    // count of another.
    EXPECT_EQ(heads, (std::vector<std::array<int, 3>>{{0x03, 32, 1},
                                                      {0x03, 36, 32},
                                                      {0x03, 256, 100},
                                                      {0x10, 32, 1},
                                                      {0x10, 36, 32},
                                                      {0x10, 32, 1},
                                                      {0x10, 256, 5},
                                                      {0x03, 32, 1},
                                                      {0x03, 36, 32},
                                                      {0x03, 256, 100}}));
    EXPECT_EQ(peer.Registers()[32], 0x8001);
    EXPECT_EQ(peer.Registers()[37], 0x5A1E);
    EXPECT_EQ(peer.Registers()[260], 0x0000);
    EXPECT_EQ(peer.Registers()[261], 0x5A5A); // beyond the image: untouched
}

TEST_F(WriteVerifyTest, ARefusedWriteSendsNothingAndLogsNothing) {
    for (const char* line : {" 04 01", " 05 01 02"}) { // a bad line; a line after the end
        SCOPED_TRACE(line);
        TTerminalConfig config = Written();
        config.Script.Add(line);
        TRegisterPeer peer(Line, Previous());
        EXPECT_NE(MessageOf([&] { WriteConfig(Terminal, config); }), NoException);
        peer.Stop();
        EXPECT_EQ(peer.Requests(), 0u);
        EXPECT_EQ(peer.Registers(), Previous());
        EXPECT_FALSE(std::filesystem::exists("port1.log"));
    }
}

TEST_F(WriteVerifyTest, AControllerThatComputesItsOwnMidpointIsNoDifference) {
    TReadBackSpotter spotter;
    TRegisterPeer peer(Line, Previous(), [&](size_t request, const TBytes& answer) {
        const bool readBack = spotter.IsReadBack(peer.Received()[request], ThresholdStart);
        return TPeerReply{readBack ? WithLowByte(answer, 1, 0x77) : answer};
    });
    EXPECT_EQ(MessageOf([&] { WriteConfig(Terminal, Written()); }), NoException);
}

TEST_F(WriteVerifyTest, AReadBackThatDiffersFailsTheWriteWithBothValues) {
    // Register 36 of tank 1 carries hmin high, hmax low: hmax comes back as 51.
    TReadBackSpotter spotter;
    TRegisterPeer peer(Line, Previous(), [&](size_t request, const TBytes& answer) {
        const bool readBack = spotter.IsReadBack(peer.Received()[request], ThresholdStart);
        return TPeerReply{readBack ? WithLowByte(answer, 0, 51) : answer};
    });
    EXPECT_EQ(MessageOf([&] { WriteConfig(Terminal, Written()); }),
              W("Контроллер хранит не то, что записано:\r\n"
                "Резервуар 1, Hmax: ожидалось 50, в контроллере 51.\r\n"
                "Контроллер может теперь хранить часть новой конфигурации. Записано: "
                "отключение резервуаров, пороги, маска, скрипт.\r\n"
                "Копия прежней конфигурации не сохранялась."));
    EXPECT_FALSE(Terminal.IsConnected());
    peer.Stop();
    EXPECT_EQ(DistinctHeads(peer.Received()).size(), 10u);
}

// A script image of 32 registers, the size of the thresholds' block.
TTerminalConfig WithScriptOf32Registers() {
    TTerminalConfig config = Written();
    std::vector<std::string> lines(12, " 03 01 02 03 04");
    lines.emplace_back(" 05 01 02"); // 63 bytes and the end byte
    config.Script.Assign(lines);
    return config;
}

// The thresholds' read-back answered again, late, just as the script's read-back goes out: it
// is no answer to the script's read, whose byte count differs, and never a named difference.
TEST_F(WriteVerifyTest, ALateReadBackAnswerIsNeverTakenForTheScriptsOwn) {
    TBytes thresholdsAnswer;
    TReadBackSpotter thresholds;
    TReadBackSpotter script;
    TRegisterPeer peer(Line, Previous(), [&](size_t request, const TBytes& answer) {
        const TBytes& asked = peer.Received()[request];
        if (thresholds.IsReadBack(asked, ThresholdStart)) {
            thresholdsAnswer = answer;
        }
        if (script.IsReadBack(asked, ScriptStart) && !thresholdsAnswer.empty()) {
            TBytes both = std::exchange(thresholdsAnswer, {}); // once: late, then never again
            both.insert(both.end(), answer.begin(), answer.end());
            return TPeerReply{both};
        }
        return TPeerReply{answer};
    });
    EXPECT_EQ(MessageOf([&] { WriteConfig(Terminal, WithScriptOf32Registers()); }), NoException);
}

} // namespace
} // namespace dravik
