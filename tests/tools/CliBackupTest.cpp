// dravik_cli keeping the controller's configuration: the copy before each write, the copy of each
// read, the list of them, and a write that stops halfway.
#include "CliFolder.h"
#include "support/CliProcess.h"
#include "support/Files.h"
#include "support/Simulator.h"
#include "support/TempFolder.h"
#include "support/TestUsers.h"

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <sys/stat.h>
#include <vector>

#include <gtest/gtest.h>

namespace dravik::test {
namespace {

// The halfway test reads bit t of this register for tank t + 1 and skips tanks whose bit is clear.
constexpr int MaskRegister = 32;
// Thresholds take two registers per tank from here: tank index t uses 36 + 2t and 37 + 2t.
constexpr int ThresholdFirst = 36;
constexpr int TankCount = 16;
// The script area runs from 256 to 355: 100 registers, or 200 bytes.
constexpr int ScriptFirst = 256;
constexpr int ScriptLast = 355;

class CliBackupTest : public CliFolderTest {
protected:
    // The copies in the history whose names carry the reason ("read", "before-write").
    std::vector<std::string> Kept(const std::string& reason) const {
        std::vector<std::string> files;
        // The error_code overload makes a missing history folder yield no entries instead of
        // throwing.
        std::error_code missing;
        for (const auto& entry : std::filesystem::directory_iterator(State.History(), missing)) {
            const std::string name = entry.path().filename().string();
            // The reason is matched anywhere in the name after a dash, such as the -read ending of
            // a kept read.
            if (name.find("-" + reason) != std::string::npos) {
                files.push_back(entry.path().string());
            }
        }
        return files;
    }

    // The simulator's state file goes; only a write request brings it back.
    static bool WrittenTo(const Simulator& sim, const std::string& arguments) {
        std::remove(sim.StatePath().c_str());
        // The run must also exit 0. This is checked as a non-fatal expectation, so the file check
        // still gives its result.
        const CliRun run = Cli(arguments);
        EXPECT_EQ(run.status, 0) << arguments << "\n" << run.err;
        return std::filesystem::exists(sim.StatePath());
    }
};

// The script registers in the simulator's state file format, the area's bytes two to a register.
std::string ScriptState(const std::vector<uint8_t>& area) {
    std::string lines;
    for (int r = ScriptFirst; r <= ScriptLast; ++r) {
        // Register r holds area bytes k and k + 1 with k = 2(r - 256), high byte first; register
        // 257 holds bytes 2 and 3. Bytes past the area's end are 0.
        const size_t k = static_cast<size_t>(r - ScriptFirst) * 2;
        const unsigned high = k < area.size() ? area[k] : 0;
        const unsigned low = k + 1 < area.size() ? area[k + 1] : 0;
        char line[32];
        // A register holding bytes 0x04 and 0x01 gives the line "256 0x0401", in the simulator's
        // state file format.
        std::snprintf(line, sizeof line, "%d 0x%02X%02X\n", r, high, low);
        lines += line;
    }
    return lines;
}

// 65 commands of three bytes and one of four: 199 bytes, the area's last byte the end.
std::vector<uint8_t> FullScript() {
    // 65 × 3 = 195 bytes, plus the five bytes below, makes 200: exactly registers 256 to 355, so
    // ScriptState pads nothing.
    std::vector<uint8_t> area;
    for (int i = 0; i < 65; ++i) {
        area.insert(area.end(), {0x04, 0x01, 0x02});
    }
    area.insert(area.end(), {0x07, 0x01, 0x02, 0x03, 0x00});
    return area;
}

TEST_F(CliBackupTest, AWriteKeepsWhatTheControllerHeldAndWritingThatCopyPutsItBack) {
    Simulator sim;
    // Taken before any write, so the restore can be compared register by register.
    const std::map<int, uint16_t> original = sim.State();
    WriteBytes("good.cfg", GoodCfg);
    const CliRun write = Cli("write good.cfg --port 5 --device " + sim.Link());
    EXPECT_EQ(write.status, 0) << write.err;
    // Each difference written, a line each: the default's second tank is disabled by the file.
    EXPECT_NE(write.out.find("Резервуар 2, включён: ожидалось нет, в контроллере да\n"),
              std::string::npos)
        << write.out;
    EXPECT_EQ(write.err, "");
    const std::vector<std::string> copies = Kept("before-write");
    ASSERT_EQ(copies.size(), 1u);
    EXPECT_NE(sim.State(), original);

    // The copy's path is quoted for the shell. -p 5 matches the port the copy came from; another
    // port would be refused without --force.
    const CliRun restore = Cli("write '" + copies[0] + "' -p 5 --device " + sim.Link());
    EXPECT_EQ(restore.status, 0) << restore.err;
    EXPECT_EQ(sim.State(), original);

    const CliRun json = Cli("history --json");
    EXPECT_EQ(json.status, 0) << json.err;
    // rfind at position 0 checks only a prefix: the output must open with the array and the first
    // object's time field.
    EXPECT_EQ(json.out.rfind("[\n  {\"time\": \"", 0), 0u) << json.out;
    EXPECT_TRUE(json.out.ends_with("}\n]\n")) << json.out;
    for (const char* field :
         {"\"port\": ", "\"device\": ", "\"reason\": \"before-write\"", "\"path\": \""}) {
        EXPECT_NE(json.out.find(field), std::string::npos) << field;
    }
    // The port is written as a JSON number, directly followed by the device as a string.
    EXPECT_NE(json.out.find("\"port\": 5, \"device\": \"" + sim.Link()), std::string::npos);
    EXPECT_NE(json.out.find("\"path\": \"" + copies[0] + "\"}"), std::string::npos);
}

TEST_F(CliBackupTest, AnEmptyHistoryIsAnEmptyListWithANote) {
    const CliRun table = Cli("history");
    EXPECT_EQ(table.status, 0);
    // The header row is printed even with no entries; the note goes to standard error, not into
    // the table.
    EXPECT_EQ(table.out, "TIME  COM  DEVICE  REASON  FILE\n");
    EXPECT_EQ(table.err, "no configuration kept in " + State.History() + "\n");
    const CliRun json = Cli("history --json");
    EXPECT_EQ(json.status, 0);
    EXPECT_EQ(json.out, "[]\n");
}

TEST_F(CliBackupTest, ACommentsBytesReachNeitherTheTerminalNorTheJsonAsTheyStand) {
    // Made here because the copy below is written straight into the history folder.
    std::filesystem::create_directories(State.History());
    // A copy someone made by hand: an escape that retitles the terminal, a bell, a stray byte.
    WriteBytes(
        State.History() + "/COM1-2026-12-13-140531-read.cfg",
        "<?xml version=\"1.0\"?><!-- dravik_conf: COM1, device /dev/x\x1b]0;t\x07\xff\xc2\x9b"
        "y, 2026-12-13 14:05:31, read --><configure/>");
    const CliRun table = Cli("history");
    EXPECT_EQ(table.status, 0) << table.err;
    // In the table, the escape, the bell, the stray byte and the final two-byte sequence are each
    // replaced by one substitute, and the printable text between them stays.
    EXPECT_NE(table.out.find("/dev/x\xEF\xBF\xBD]0;t\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBDy  "),
              std::string::npos)
        << table.out;
    const CliRun json = Cli("history --json");
    EXPECT_EQ(json.status, 0) << json.err;
    // JSON escapes the control characters instead of replacing them, so only the stray byte is
    // lost.
    EXPECT_NE(json.out.find("\"device\": \"/dev/x\\u001b]0;t\\u0007\\ufffd\\u009by\""),
              std::string::npos)
        << json.out;
}

TEST_F(CliBackupTest, AWriteWithNothingToChangeWritesNothingAndKeepsNoCopy) {
    Simulator sim;
    WriteBytes("good.cfg", GoodCfg);
    // The first write changes the default simulator; the second finds nothing to change and sends
    // no write request.
    ASSERT_TRUE(WrittenTo(sim, "write good.cfg --device " + sim.Link()));
    EXPECT_FALSE(WrittenTo(sim, "write good.cfg --device " + sim.Link()));
    const CliRun again = Cli("write good.cfg --device " + sim.Link());
    EXPECT_EQ(again.status, 0);
    EXPECT_EQ(again.out, "");
    EXPECT_EQ(again.err, "Контроллер уже хранит эту конфигурацию: ничего не записано.\n");
    // Only the first write kept a before-write copy; the writes with nothing to change kept none.
    EXPECT_EQ(Kept("before-write").size(), 1u);
}

// What a read saves is what the controller holds: verify agrees and write has nothing to do.
TEST_F(CliBackupTest, AReadSavedAgreesWithTheControllerAndIsKept) {
    WriteBytes("full.txt", ScriptState(FullScript()));
    const struct {
        const char* name;
        std::vector<std::string> arguments;
    } cases[] = {
        {"a disabled tank holding thresholds", {}},
        {"a script of 199 bytes", {"--state", Dir.File("full.txt")}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Simulator sim(c.arguments);
        const size_t keptBefore = Kept("read").size();
        const CliRun read = Cli("read -o saved.cfg --device " + sim.Link());
        ASSERT_EQ(read.status, 0) << read.err;
        // The count is taken relative to the start of each case, because both cases share the
        // fixture's history.
        EXPECT_EQ(Kept("read").size(), keptBefore + 1);
        const CliRun verify = Cli("verify saved.cfg --device " + sim.Link());
        EXPECT_EQ(verify.status, 0) << verify.out << verify.err;
        // The saved file must match the controller closely enough that writing it back sends
        // nothing.
        EXPECT_FALSE(WrittenTo(sim, "write saved.cfg --device " + sim.Link()));
    }
}

TEST_F(CliBackupTest, AnErasedScriptAreaStillGivesTheTanksAndFails) {
    std::string erased;
    for (int r = ScriptFirst; r <= ScriptLast; ++r) {
        // Every script register reads 0xFFFF, so the whole area holds FF bytes.
        erased += std::to_string(r) + " 0xFFFF\n";
    }
    WriteBytes("erased.txt", erased);
    Simulator sim({"--state", Dir.File("erased.txt")});
    const CliRun read = Cli("read -o saved.cfg --device " + sim.Link());
    // Status 1 with the script error, yet the tank section is still saved and a read copy is kept.
    EXPECT_EQ(read.status, 1);
    EXPECT_EQ(read.err.rfind("Ошибка чтения скрипта", 0), 0u) << read.err;
    const std::string saved = ReadBytes("saved.cfg");
    EXPECT_NE(saved.find("<item index=\"0\" active=\"-1\" hmin=\"10\" hmax=\"50\" hhigh=\"90\"/>"),
              std::string::npos)
        << saved;
    // The last of the 16 tanks, index 15, is present too.
    EXPECT_NE(saved.find("<item index=\"15\""), std::string::npos);
    EXPECT_EQ(Kept("read").size(), 1u);
}

// A script of newer firmware: a command this program does not know (09) after one it knows, and
// bytes after it that only that firmware can read.
std::vector<uint8_t> ForeignScript() {
    std::vector<uint8_t> area = {0x04, 0x01, 0x02, 0x09, 0xAA, 0xBB, 0xCC};
    // Filled to 200 bytes, the whole area, with values cycling through 0x30 to 0x36.
    for (uint8_t i = 0; area.size() < 200; ++i) {
        area.push_back(static_cast<uint8_t>(0x30 + i % 7));
    }
    return area;
}

TEST_F(CliBackupTest, AScriptThisProgramCannotDecodeComesBackWhole) {
    WriteBytes("foreign.txt", ScriptState(ForeignScript()));
    Simulator sim({"--state", Dir.File("foreign.txt")});
    // Both restores below must bring back exactly these registers, undecodable bytes included.
    const std::map<int, uint16_t> original = sim.State();

    const CliRun read = Cli("read -o saved.cfg --device " + sim.Link());
    EXPECT_EQ(read.status, 1);
    EXPECT_EQ(read.err.rfind("Ошибка чтения скрипта", 0), 0u) << read.err;
    const CliRun verify = Cli("verify saved.cfg --device " + sim.Link());
    // verify accepts the saved file against this controller even though read reported the script
    // error.
    EXPECT_EQ(verify.status, 0) << verify.out << verify.err;

    WriteBytes("good.cfg", GoodCfg);
    ASSERT_TRUE(WrittenTo(sim, "write good.cfg --device " + sim.Link()));
    const std::vector<std::string> copies = Kept("before-write");
    ASSERT_EQ(copies.size(), 1u);
    const CliRun restore = Cli("write '" + copies[0] + "' --device " + sim.Link());
    EXPECT_EQ(restore.status, 0) << restore.err;
    EXPECT_EQ(sim.State(), original);

    // good.cfg is written first so that writing the saved file back has something to change.
    ASSERT_TRUE(WrittenTo(sim, "write good.cfg --device " + sim.Link()));
    const CliRun fromRead = Cli("write saved.cfg --device " + sim.Link());
    EXPECT_EQ(fromRead.status, 0) << fromRead.err;
    EXPECT_EQ(sim.State(), original);
}

TEST_F(CliBackupTest, ABusyControllerIsAskedAgain) {
    Simulator sim({"--fault", "busy=36:2"});
    WriteBytes("good.cfg", GoodCfg);
    const CliRun write = Cli("write good.cfg --device " + sim.Link());
    EXPECT_EQ(write.status, 0) << write.err;
    // Status 0 and the written threshold register show that the write finished despite the busy
    // replies.
    EXPECT_EQ(sim.State().at(ThresholdFirst), 0x0A32);
}

// Cut after the read of the copy (three requests) and the first write: the tanks to disable are.
TEST_F(CliBackupTest, AWriteCutHalfwayNamesWhatWasWrittenAndTheCopy) {
    Simulator sim({"--fault", "hangup=4"});
    const std::map<int, uint16_t> original = sim.State();
    WriteBytes("good.cfg", GoodCfg);
    const CliRun cut = Cli("write good.cfg --device " + sim.Link());
    EXPECT_EQ(cut.status, 1);
    const std::vector<std::string> copies = Kept("before-write");
    // The copy was kept even though the write was cut.
    ASSERT_EQ(copies.size(), 1u);
    for (const std::string& text :
         {std::string("Контроллер может теперь хранить часть новой конфигурации. Записано: "
                      "отключение резервуаров; не подтверждено: пороги; не записано: скрипт.\n"),
          "Прежняя конфигурация контроллера сохранена в файле " + copies[0] + ".\n",
          "Вернуть прежнюю конфигурацию: dravik_cli write '" + copies[0] + "' -p 1 -d '" +
              sim.Link() + "'\n"}) {
        // Each of the three messages must appear. The restore command names port 1, the port used
        // when none is given.
        EXPECT_NE(cut.err.find(text), std::string::npos) << cut.err;
    }
    // Registers as the cut left them, before the full write below.
    const std::map<int, uint16_t> left = sim.State();
    // The simulator is back behind the same link: the whole write gives the new thresholds.
    ASSERT_EQ(Cli("write good.cfg --device " + sim.Link()).status, 0);
    const std::map<int, uint16_t> written = sim.State();
    for (int tank = 0; tank < TankCount; ++tank) {
        // Only tanks whose bit is set in the cut state are checked.
        if ((left.at(MaskRegister) >> tank & 1) == 0) {
            continue;
        }
        SCOPED_TRACE("tank " + std::to_string(tank + 1));
        for (const int r : {ThresholdFirst + 2 * tank, ThresholdFirst + 2 * tank + 1}) {
            // Each threshold register of a checked tank holds either its original value or the
            // value the full write gives.
            EXPECT_TRUE(left.at(r) == original.at(r) || left.at(r) == written.at(r)) << r;
        }
    }
}

// A restore line run after the settings moved to another port, or a copy moved and renamed, would
// put one controller's configuration into another: it is refused with the way back.
TEST_F(CliBackupTest, AKeptCopyGoesToAnotherPortOnlyWithForce) {
    Simulator sim;
    WriteBytes("good.cfg", GoodCfg);
    ASSERT_TRUE(WrittenTo(sim, "write good.cfg --port 5 --device " + sim.Link()));
    const std::vector<std::string> copies = Kept("before-write");
    ASSERT_EQ(copies.size(), 1u);
    // Same contents under a name with no port in it, so the refusal can rest only on the contents.
    WriteBytes("renamed.cfg", ReadBytes(copies[0]));
    for (const std::string& copy : {copies[0], Dir.File("renamed.cfg")}) {
        SCOPED_TRACE(copy);
        // Removing the state file lets the check below confirm that the refused run wrote nothing.
        std::remove(sim.StatePath().c_str());
        const CliRun refused = Cli("write '" + copy + "' --port 6 --device " + sim.Link());
        EXPECT_EQ(refused.status, 1);
        EXPECT_EQ(refused.err,
                  "Файл — копия конфигурации COM5 (" + sim.Link() + "), а запись идёт в COM6 (" +
                      sim.Link() +
                      "): ничего не записано.\n"
                      "Вернуть копию в тот контроллер, откуда она: dravik_cli write '" +
                      copy + "' -p 5 -d '" + sim.Link() +
                      "'\nЗаписать её в COM6: добавьте --force.\n");
        EXPECT_FALSE(std::filesystem::exists(sim.StatePath()));
    }
    // With --force the same copy is written to port 6.
    EXPECT_TRUE(
        WrittenTo(sim, "write '" + copies[0] + "' --port 6 --force --device " + sim.Link()));
    // A copy named by its port alone is known by its name.
    WriteBytes("COM3-2026-12-13-141502-read.cfg", GoodCfg);
    const CliRun named = Cli("write COM3-2026-12-13-141502-read.cfg --device " + sim.Link());
    EXPECT_EQ(named.status, 1);
    // The message names COM3 with no device, so the port came from the file name; the target is
    // COM1 because no port is given.
    EXPECT_EQ(named.err.rfind("Файл — копия конфигурации COM3, а запись идёт в COM1 (", 0), 0u)
        << named.err;
}

TEST_F(CliBackupTest, AWriteWhoseCopyCannotBeKeptSendsNothingUnlessToldToGoWithout) {
    Simulator sim;
    WriteBytes("good.cfg", GoodCfg);
    WriteBytes("not-a-folder", "");
    // XDG_STATE_HOME points at a plain file, so no history folder can be made under it and the
    // copy cannot be kept.
    const std::string prefix = "XDG_STATE_HOME=" + Dir.File("not-a-folder") + " ";
    std::remove(sim.StatePath().c_str());
    const CliRun refused =
        Cli("write good.cfg --device " + sim.Link(), "/dev/null", "cli.out", prefix);
    EXPECT_EQ(refused.status, 1);
    EXPECT_EQ(refused.err.rfind("Копия конфигурации не сохранена", 0), 0u) << refused.err;
    EXPECT_NE(refused.err.find("\nС ключом --no-backup запись идёт без копии.\n"),
              std::string::npos)
        << refused.err;
    // Nothing reached the simulator: the state file removed above is still absent.
    EXPECT_FALSE(std::filesystem::exists(sim.StatePath()));

    const CliRun without =
        Cli("write good.cfg --no-backup --device " + sim.Link(), "/dev/null", "cli.out", prefix);
    EXPECT_EQ(without.status, 0) << without.err;
    // The write went through without a copy; only bit 0 of the register is set afterwards.
    EXPECT_EQ(sim.State().at(MaskRegister), 0x0001);
}

// Root run with a technician's HOME (su without -, sudo -E) in that home: the backup, the link
// log and the history copy are the technician's, so that the next backup run as the technician
// may write them.
TEST_F(CliBackupTest, FilesRootMakesInAnotherUsersHomeAreThatUsers) {
    TTestUsers users;
    // Without root, TTestUsers makes no users, so the test is skipped.
    if (!users.Available()) {
        GTEST_SKIP() << "only root makes files in another user's home";
    }
    TTempFolder home;
    // The temporary home belongs to the first test user, as a technician's home would.
    ASSERT_EQ(::chown(home.Path.c_str(), users.FirstId(), users.GroupId()), 0);
    Simulator sim;
    // With XDG_STATE_HOME unset, the state folder falls back to HOME/.local/state, which the
    // history path below expects.
    const std::string prefix =
        "cd '" + home.Path + "' && env -u XDG_STATE_HOME HOME='" + home.Path + "' ";
    const CliRun read =
        Cli("read -o backup.cfg -p 3 --device " + sim.Link(), "/dev/null", "/dev/null", prefix);
    ASSERT_EQ(read.status, 0) << read.err;
    const std::string history = home.File(".local/state/dravik_conf/history");
    std::vector<std::string> made = {home.File("backup.cfg"), home.File("port3.log")};
    for (const auto& entry : std::filesystem::directory_iterator(history)) {
        made.push_back(entry.path().string());
    }
    // Exactly three files: the backup, port 3's link log and one history copy.
    ASSERT_EQ(made.size(), 3u);
    for (const std::string& path : made) {
        SCOPED_TRACE(path);
        struct stat info {};
        ASSERT_EQ(::stat(path.c_str(), &info), 0);
        // Owner and group must be those of the home, not root, who ran the command.
        EXPECT_EQ(info.st_uid, users.FirstId());
        EXPECT_EQ(info.st_gid, users.GroupId());
    }
}

} // namespace
} // namespace dravik::test
