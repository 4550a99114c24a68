// dravik_sim seen by libmodbus as the master: the registers it serves, its refusals, its state
// file and each fault mode.
#include "support/Simulator.h"

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>
#include <modbus.h>

namespace dravik::test {
namespace {

// Deleter for a Master: the link is closed before the context is freed, so a master going out of
// scope also releases the simulator's line.
struct ModbusFree {
    void operator()(modbus_t* ctx) const {
        modbus_close(ctx);
        modbus_free(ctx);
    }
};
using Master = std::unique_ptr<modbus_t, ModbusFree>;

// Opens an RTU master on the simulator's link at 19200 baud, 8N1, addressed to slave 32. Its
// checks are EXPECTs because gtest's fatal ASSERTs can only be used in functions that return void.
Master Connect(const Simulator& sim) {
    Master master(modbus_new_rtu(sim.Link().c_str(), 19200, 'N', 8, 1));
    EXPECT_NE(master, nullptr);
    modbus_set_slave(master.get(), 32);
    // 0 s plus 400000 µs gives each answer 0.4 s, which keeps the timeout cases of the fault test
    // short.
    modbus_set_response_timeout(master.get(), 0, 400000);
    EXPECT_EQ(modbus_connect(master.get()), 0) << modbus_strerror(errno);
    return master;
}

// The registers read, or the errno of the failure.
struct ReadResult {
    // What modbus_read_registers returned: the count of registers read, or -1.
    int rc;
    // errno taken at the failure, or 0 on success.
    int error;
    std::vector<uint16_t> values;
};

ReadResult Read(modbus_t* master, int start, int count) {
    // The buffer is sized to count before the call because libmodbus writes up to count registers
    // into it.
    ReadResult r{0, 0, std::vector<uint16_t>(static_cast<size_t>(count))};
    r.rc = modbus_read_registers(master, start, count, r.values.data());
    // errno is copied straight after the call, before any other call can overwrite it.
    r.error = r.rc < 0 ? errno : 0;
    return r;
}

TEST(Simulator, ServesARealisticControllerToAnIndependentMaster) {
    Simulator sim;
    Master master = Connect(sim);
    // Register 32 is a mask with bit i standing for tank i, and only set bits are checked below.
    const ReadResult mask = Read(master.get(), 32, 1);
    ASSERT_EQ(mask.rc, 1) << modbus_strerror(mask.error);
    EXPECT_NE(mask.values[0], 0); // some tanks enabled
    // 32 registers from 36 give two per tank for 16 tanks. a holds hmin in its high byte and hmax
    // in its low byte; b holds hhigh in its high byte and the floor of (hmin+hmax)/2 in its low
    // byte. Example: a = 0x0A32 gives hmin 10 and hmax 50, so b's low byte must be 30 (0x1E) and
    // its high byte above 50.
    const ReadResult thresholds = Read(master.get(), 36, 32);
    ASSERT_EQ(thresholds.rc, 32);
    for (int i = 0; i < 16; ++i) {
        const uint16_t a = thresholds.values[2 * static_cast<size_t>(i)];
        const uint16_t b = thresholds.values[2 * static_cast<size_t>(i) + 1];
        if ((mask.values[0] >> i & 1) != 0) {
            EXPECT_LT(a >> 8, a & 0xFF) << i; // hmin < hmax
            EXPECT_LT(a & 0xFF, b >> 8) << i; // hmax < hhigh
            EXPECT_EQ(b & 0xFF, ((a >> 8) + (a & 0xFF)) / 2) << i;
        }
    }
    // The script block is 100 registers starting at 256.
    const ReadResult script = Read(master.get(), 256, 100);
    ASSERT_EQ(script.rc, 100);
    EXPECT_NE(script.values[0], 0);
}

TEST(Simulator, RefusesOtherRegistersAndFunctions) {
    Simulator sim;
    Master master = Connect(sim);
    // Each range reaches outside the served blocks (32, 36..67, 256..355). 33 lies between the
    // mask and the thresholds, 31..32 starts before the mask, 66..68 runs past 67, 255 lies just
    // before the script, 355..356 runs past its end, and 0 is far below them all.
    for (const auto& [start, count] :
         std::vector<std::pair<int, int>>{{33, 1}, {31, 2}, {66, 3}, {255, 1}, {355, 2}, {0, 1}}) {
        const ReadResult r = Read(master.get(), start, count);
        EXPECT_EQ(r.rc, -1) << start;
        EXPECT_EQ(r.error, EMBXILADD) << start;
    }
    // A single-register write is refused as an illegal function even on a served register; the
    // multi-register write (function 16) used in the later tests is accepted.
    EXPECT_EQ(modbus_write_register(master.get(), 32, 1), -1); // function 6
    EXPECT_EQ(errno, EMBXILFUN);
}

TEST(Simulator, KeepsWritesInItsStateFileAcrossARestart) {
    std::string statePath;
    std::map<int, uint16_t> written;
    {
        Simulator sim;
        Master master = Connect(sim);
        const uint16_t values[] = {0x0A32, 0x5A1E};
        ASSERT_EQ(modbus_write_registers(master.get(), 36, 2, values), 2);
        // The state is read while the simulator still runs, so the write must reach the state file
        // as soon as it is answered.
        written = sim.State(); // written after the request, before any stop
        EXPECT_EQ(written[36], 0x0A32);
        EXPECT_EQ(written[37], 0x5A1E);
        EXPECT_EQ(sim.Stop(), 0);
        // The pid in the name keeps concurrent runs of the tests from sharing one state file.
        statePath = (std::filesystem::temp_directory_path() /
                     ("dravik-state-" + std::to_string(::getpid())))
                        .string();
        // The state file holds one "register value" pair per line with hex values. A mask of
        // 0x8001 read back after the restart can only have come from this file.
        std::ofstream(statePath) << "32 0x8001\n36 0x0A32\n";
    }
    Simulator restarted({"--state", statePath});
    Master master = Connect(restarted);
    const ReadResult r = Read(master.get(), 32, 1);
    ASSERT_EQ(r.rc, 1);
    EXPECT_EQ(r.values[0], 0x8001);
    // The hand-written state file is removed once the restarted simulator has been read.
    std::remove(statePath.c_str());
}

TEST(Simulator, FaultModesBreakTheAnswerAsAsked) {
    struct Case {
        const char* fault;
        int firstError;  // errno of the first read
        bool secondGood; // whether a second read succeeds
    };
    // A firstError of -1 skips the errno check for that case. With drop=1 only the first request
    // is lost, so only that case expects the second read to succeed. Exception code 3 arrives as
    // EMBXILVAL; code 7 arrives as libmodbus's errno base plus 7.
    const Case cases[] = {
        {"silent", ETIMEDOUT, false},      {"badcrc", EMBBADCRC, false},
        {"exception=3", EMBXILVAL, false}, {"exception=7", MODBUS_ENOBASE + 7, false},
        {"drop=1", ETIMEDOUT, true},       {"wrongaddr", -1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fault);
        Simulator sim({"--fault", c.fault});
        Master master = Connect(sim);
        const ReadResult first = Read(master.get(), 32, 1);
        EXPECT_EQ(first.rc, -1);
        if (c.firstError >= 0) {
            EXPECT_EQ(first.error, c.firstError) << modbus_strerror(first.error);
        }
        // Discards any bytes left over from the broken answer so they are not taken as part of the
        // second one.
        modbus_flush(master.get());
        EXPECT_EQ(Read(master.get(), 32, 1).rc == 1, c.secondGood);
    }
}

TEST(Simulator, AStuckRegisterKeepsItsValueThroughAnAcknowledgedWrite) {
    Simulator sim({"--fault", "stuck=37"});
    Master master = Connect(sim);
    const uint16_t before = Read(master.get(), 37, 1).values[0];
    // XOR with 0xFFFF flips every bit, so the value written for 37 always differs from what it
    // held.
    const uint16_t values[] = {0x0A32, static_cast<uint16_t>(before ^ 0xFFFF)};
    EXPECT_EQ(modbus_write_registers(master.get(), 36, 2, values), 2); // acknowledged
    const ReadResult after = Read(master.get(), 36, 2);
    ASSERT_EQ(after.rc, 2);
    EXPECT_EQ(after.values, (std::vector<uint16_t>{0x0A32, before}));
    // The stuck value also stays in the simulator's state, not just in what it answers.
    EXPECT_EQ(sim.State()[37], before);
}

TEST(Simulator, AHangUpUnplugsTheLineAndComesBackBehindTheSameLink) {
    Simulator sim({"--fault", "hangup=1"});
    {
        Master master = Connect(sim);
        EXPECT_EQ(Read(master.get(), 32, 1).rc, 1);
        EXPECT_EQ(Read(master.get(), 32, 1).rc, -1); // unplugged on the second request
    }
    // The new master opens the same Link path, which must answer again after the hang-up.
    Master again = Connect(sim);
    EXPECT_EQ(Read(again.get(), 32, 1).rc, 1);
}

TEST(Simulator, PacedAnswersStillArriveWhole) {
    // With paced output and a turnaround of 2, the 100-register answer must still arrive whole
    // within the 0.4 s response timeout.
    Simulator sim({"--pace", "--turnaround", "2"});
    Master master = Connect(sim);
    EXPECT_EQ(Read(master.get(), 256, 100).rc, 100);
}

} // namespace
} // namespace dravik::test
