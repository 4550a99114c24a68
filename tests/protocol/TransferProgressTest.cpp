// What a transfer tells its progress hook, against dravik_sim: each block as it begins, and
// each retry of its exchange with the attempt's number.
#include "protocol/ConfigTransfer.h"
#include "protocol/Terminal.h"
#include "support/Messages.h"
#include "support/Simulator.h"
#include "support/TempDir.h"

#include <algorithm>
#include <vector>

#include <gtest/gtest.h>

namespace dravik {
namespace {

using test::MessageOf;
using Block = TTransferBlock;

class TransferProgressTest : public ::testing::Test {
protected:
    void Attach(const test::Simulator& sim) { Device = sim.Link(); }

    test::TempDir Dir; // the link log's folder
    std::string Device;
    TTerminal Terminal{{.Resolver = [this](int32_t) { return Device; },
                        .Progress = [this](const TTransferStep& step) { Steps.push_back(step); }}};
    std::vector<TTransferStep> Steps;

    // The blocks in the order they began, their retries left out.
    std::vector<Block> Blocks() const {
        std::vector<Block> blocks;
        for (const TTransferStep& step : Steps) {
            if (step.Attempt == 1) {
                blocks.push_back(step.Block);
            }
        }
        return blocks;
    }
};

TEST_F(TransferProgressTest, AReadTellsEachBlockAndEveryRetryOfItsExchange) {
    test::Simulator sim({"--fault", "drop=2"});
    Attach(sim);
    TTerminalConfig config;
    ASSERT_EQ(MessageOf([&] { ReadConfig(Terminal, config); }), "<no exception>");
    // The two dropped requests are the mask's retries; a busy machine may add one elsewhere,
    // told the same way: each retry follows the attempt before it in its own block.
    EXPECT_EQ(Blocks(), (std::vector<Block>{Block::Mask, Block::Thresholds, Block::Script}));
    EXPECT_NE(std::find(Steps.begin(), Steps.end(), TTransferStep{Block::Mask, 3}), Steps.end());
    for (size_t i = 1; i < Steps.size(); ++i) {
        if (Steps[i].Attempt > 1) {
            EXPECT_EQ(Steps[i], (TTransferStep{Steps[i - 1].Block, Steps[i - 1].Attempt + 1}));
        }
    }
}

TEST_F(TransferProgressTest, AWriteTellsTheBlocksItSendsThenItsReadBack) {
    test::Simulator sim;
    Attach(sim);
    TTerminalConfig config;
    config.Tanks[0] = {1, 10, 50, 90};
    config.Script.Add(" 00");
    ASSERT_EQ(MessageOf([&] { WriteConfig(Terminal, config); }), "<no exception>");
    // The read for the copy first, then the blocks that change.
    EXPECT_EQ(Blocks(), (std::vector<Block>{Block::Backup, Block::Mask, Block::Thresholds,
                                            Block::Script, Block::Verify}));
}

} // namespace
} // namespace dravik
