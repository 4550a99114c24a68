// dravik_cli's command line by the conventions of its kind: the forms of each option, "--",
// "-" for the standard streams, a standard output that cannot be written, the link log's folder.
#include "CliFolder.h"
#include "base/Text.h"
#include "base/Version.h"
#include "config/FileContent.h"
#include "support/CliProcess.h"
#include "support/Files.h"
#include "support/Simulator.h"
#include "support/TempDir.h"

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include <gtest/gtest.h>

namespace dravik::test {
namespace {

// The user and group id that setpriv switches to when the test runs as root, so that the command
// meets a folder it may not write.
constexpr uid_t Nobody = 65534;

// True whenever stat succeeds, so a folder or a device counts as well as a file; any failure of
// stat, not only a missing name, gives false.
bool Exists(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0;
}

// Whether process pid has come to handle signal, within a generous deadline.
bool AwaitHandler(pid_t pid, int signal) {
    // Each poll rereads the process's status file, whose SigCgt line is a hexadecimal mask of the
    // signals it catches, bit n-1 for signal n: SIGINT, signal 2, is bit 1, so a mask of 0x2
    // answers true.
    const std::string status = "/proc/" + std::to_string(pid) + "/status";
    return AwaitUntil([&] {
        std::ifstream in(status);
        for (std::string line; std::getline(in, line);) {
            // The value starts after the seven characters of "SigCgt:" and its blanks; it is
            // parsed in base 16, shifted right by signal - 1, and its low bit tested.
            if (line.starts_with("SigCgt:") &&
                (std::stoull(line.substr(line.find_first_not_of(" \t", 7)), nullptr, 16) >>
                     (signal - 1) &
                 1) != 0) {
                return true;
            }
        }
        // False until the handler is installed, so a caller does not send a signal that the
        // default action would turn into a plain kill instead of the program's own status.
        return false;
    });
}

// What check prints for GoodCfg; every case below that succeeds compares standard output against
// it.
const char* const GoodImage = "256: 0401 0203 0102 0304 0000\n";

class CliOptionsTest : public CliFolderTest {};

// Version and help win over an unknown option, an unknown command and the abbreviation "--vers":
// status 0, the answer on standard output, nothing on standard error.
TEST_F(CliOptionsTest, VersionAndHelpAnswerWhateverElseIsGiven) {
    const std::string version = std::string("dravik_cli ") + ProgramVersion + "\n";
    for (const char* arguments : {"--version", "-V", "read --bogus --version", "--vers"}) {
        SCOPED_TRACE(arguments);
        const CliRun run = Cli(arguments);
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(run.out, version);
        EXPECT_EQ(run.err, "");
    }
    for (const char* arguments : {"--help", "-h", "check a.cfg --port 3 --help", "frobnicate -h"}) {
        SCOPED_TRACE(arguments);
        const CliRun run = Cli(arguments);
        EXPECT_EQ(run.status, 0) << run.err;
        // rfind with a start of 0 can match only at the beginning, so this is a test for a prefix.
        EXPECT_EQ(run.out.rfind("Usage: dravik_cli read", 0), 0u) << run.out;
        EXPECT_NE(run.out.find("--log-dir=DIR"), std::string::npos);
        EXPECT_EQ(run.err, "");
    }
}

// The help's first line under an environment: Russian (UTF-8) under a Russian locale, English
// otherwise; a usage error stays English with its English message.
TEST_F(CliOptionsTest, HelpIsInTheLanguageOfTheLocale) {
    if (std::system("locale -a 2>/dev/null | grep -qix ru_RU.utf8") != 0) {
        GTEST_SKIP() << "ru_RU.UTF-8 is not generated (scripts/install-deps.sh does it)";
    }
    const std::string russian =
        "Использование: dravik_cli read [-p N] [-d ПУТЬ] [--log-dir ПАПКА] [-o ФАЙЛ]\n";
    const std::string english =
        "Usage: dravik_cli read [-p N] [-d PATH] [--log-dir DIR] [-o FILE]\n";
    // FirstLine refers to the two strings above, which outlive the loop; LC_ALL=C overrides LANG,
    // so the second case expects English.
    const struct {
        const char* Environment;
        const std::string& FirstLine;
    } cases[] = {
        {"env -u LC_ALL -u LC_MESSAGES LANG=ru_RU.UTF-8 ", russian},
        {"env LC_ALL=C LANG=ru_RU.UTF-8 ", english},
        {"env -u LC_ALL -u LC_MESSAGES LANG=en_US.UTF-8 ", english},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Environment);
        const CliRun run = Cli("--help", "/dev/null", "cli.out", c.Environment);
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(run.out.substr(0, run.out.find('\n') + 1), c.FirstLine);
    }
    // A usage error under a Russian LANG keeps the English message and the usage after it.
    const CliRun fault = Cli("--bogus", "/dev/null", "cli.out", "env LANG=ru_RU.UTF-8 ");
    EXPECT_EQ(fault.err.rfind("dravik_cli: unknown option --bogus\n\nUsage:", 0), 0u) << fault.err;
}

TEST_F(CliOptionsTest, EveryFormOfAnOptionMeansTheSame) {
    Simulator sim;
    const std::string& link = sim.Link();
    // The reference is read on the default port; each case reads on port 7, and only the link
    // log's name and its COM7 may differ, never the configuration.
    const CliRun reference = Cli("read --device " + link);
    ASSERT_EQ(reference.status, 0) << reference.err;
    struct Case {
        std::string arguments;
        std::string saved; // the file the configuration goes to, "" for standard output
    };
    const Case cases[] = {
        {"read --port=7 --device=" + link, ""},
        {"read --port 7 --device " + link, ""},
        {"read -p 7 -d " + link, ""},
        {"read -p7 -d" + link + " -o saved.cfg", "saved.cfg"},
        {"--port 7 --output=saved.cfg --device " + link + " read", "saved.cfg"},
        {"read --output saved.cfg --port 7 --device " + link, "saved.cfg"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments);
        // Both files are removed first so that a case cannot pass on what the case before it left
        // behind.
        std::remove("port7.log");
        std::remove("saved.cfg");
        const CliRun run = Cli(c.arguments);
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(c.saved.empty() ? run.out : ReadBytes(c.saved), reference.out);
        EXPECT_NE(ReadBytes("port7.log").find("COM7"), std::string::npos);
    }
}

TEST_F(CliOptionsTest, DoubleDashEndsTheOptions) {
    // Files named like options, which only "--" lets the command take as file names.
    WriteBytes("--odd.cfg", GoodCfg);
    WriteBytes("-p", GoodCfg);
    struct Case {
        const char* arguments;
        int status;
        std::string out;
    };
    // Status 2 is a usage error with nothing on standard output; in "-- check -p" both words after
    // "--" are plain arguments, the command and its file.
    const Case cases[] = {
        {"check -- --odd.cfg", 0, GoodImage},
        {"-- check -p", 0, GoodImage},
        {"check --odd.cfg", 2, ""},  // an option it does not know
        {"check -p", 2, ""},         // -p without its value
        {"check -- -p 3", 2, ""},    // two files
        {"read -- --port=3", 2, ""}, // read takes no file
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments);
        const CliRun run = Cli(c.arguments);
        EXPECT_EQ(run.status, c.status) << run.err;
        EXPECT_EQ(run.out, c.out);
    }
    EXPECT_EQ(Cli("check --odd.cfg").err.rfind("dravik_cli: unknown option --odd.cfg\n", 0), 0u);
}

TEST_F(CliOptionsTest, ADashIsStandardInputOrStandardOutput) {
    Simulator sim;
    const std::string device = " --device " + sim.Link();
    WriteGoodAndChanged();

    // The second argument of Cli is the command's standard input, so "-" reads good.cfg through
    // it.
    const CliRun check = Cli("check -", "good.cfg");
    EXPECT_EQ(check.status, 0) << check.err;
    EXPECT_EQ(check.out, GoodImage);

    const CliRun write = Cli("write -" + device, "good.cfg");
    EXPECT_EQ(write.status, 0) << write.err;
    // A word of the simulator's state after the write, which shows that the configuration taken
    // from standard input reached the controller.
    EXPECT_EQ(sim.State().at(36), 0x0A32);

    const CliRun agrees = Cli("verify -" + device, "good.cfg");
    EXPECT_EQ(agrees.status, 0) << agrees.err;
    const CliRun differs = Cli("verify -" + device, "changed.cfg");
    // Status 3 is a difference: the controller holds hmin 10 from the write above, changed.cfg
    // says 20, and the line names the tank, the field and both values.
    EXPECT_EQ(differs.status, 3) << differs.err;
    EXPECT_EQ(differs.out, "Резервуар 1, Hmin: ожидалось 20, в контроллере 10\n");

    // Output written through "-o -" must match the same read saved to a named file, and no file
    // called "-" may be created.
    const CliRun read = Cli("read -o -" + device);
    EXPECT_EQ(read.status, 0) << read.err;
    ASSERT_EQ(Cli("read -o saved.cfg" + device).status, 0);
    EXPECT_EQ(read.out, ReadBytes("saved.cfg"));
    EXPECT_FALSE(Exists("-")); // no file of that name anywhere
}

// Standard input is bounded as a named file is, whether it never ends or ends one byte past the
// bound. timeout(1) bounds each run, so a reader without the bound fails the test instead of
// hanging it.
TEST_F(CliOptionsTest, StandardInputPastTheFileBoundIsRefused) {
    // A deadline in whole seconds, cut by integer division: 5000 ms would give "timeout 5 ".
    const std::string bounded = "timeout " + std::to_string(ChildDeadlineMs / 1000) + " ";
    struct Input {
        const char* name;
        std::string file;
        std::string prefix;
    };
    const Input inputs[] = {
        {"/dev/zero", "/dev/zero", bounded},
        // The pipe is the shell's standard input there, which /dev/stdin opens again.
        {"a pipe one byte past the bound", "/dev/stdin",
         "head -c " + std::to_string(MaxFileBytes + 1) + " /dev/zero | " + bounded},
    };
    for (const Input& input : inputs) {
        // write and verify name a device that does not exist, so the standard-input message and
        // the missing port log show the input was refused before any device was opened.
        for (const char* arguments :
             {"check -", "write - --device /nonexistent/tty", "verify - -d /nonexistent/tty"}) {
            SCOPED_TRACE(std::string(arguments) + " from " + input.name);
            const CliRun run = Cli(arguments, input.file, "cli.out", input.prefix);
            EXPECT_EQ(run.status, 1);
            EXPECT_EQ(run.out, "");
            EXPECT_EQ(run.err, "Cannot read standard input. File too large.\n");
        }
    }
    EXPECT_FALSE(Exists("port1.log")); // refused before any port was opened
}

TEST_F(CliOptionsTest, ASignalEndsTheWaitForStandardInput) {
    // The child reads the pipe as standard input; the parent keeps the write end open, so the read
    // never reaches end of file.
    int input[2];
    ASSERT_EQ(::pipe(input), 0);
    const pid_t pid = ::fork();
    // In the child the write end is closed and standard error goes to cli.err; _exit(127) runs
    // only if execl fails.
    if (pid == 0) {
        ::dup2(input[0], STDIN_FILENO);
        ::close(input[1]);
        ::freopen("cli.err", "w", stderr);
        const std::string program = std::string(DRAVIK_BIN_DIR) + "/dravik_cli";
        ::execl(program.c_str(), program.c_str(), "check", "-", nullptr);
        ::_exit(127);
    }
    ::close(input[0]);
    // Eleven bytes, the start of a configuration that never ends.
    ASSERT_EQ(::write(input[1], "<configure>", 11), 11); // and the rest never comes
    // The signal is sent only once the handler is installed and the read has had time to start.
    ASSERT_TRUE(AwaitHandler(pid, SIGINT));
    std::this_thread::sleep_for(std::chrono::milliseconds(100)); // let it wait in the read
    ::kill(pid, SIGINT);
    int raw = 0;
    // The write end is closed only after the child is reaped, so end of file cannot end the read
    // before the signal does.
    ASSERT_EQ(::waitpid(pid, &raw, 0), pid);
    ::close(input[1]);
    ASSERT_TRUE(WIFEXITED(raw));
    // 128 plus SIGINT's number 2.
    EXPECT_EQ(WEXITSTATUS(raw), 130);
    EXPECT_EQ(ReadBytes("cli.err"), "Прервано.\n");
}

// Every write to /dev/full fails with "No space left on device"; each command here prints
// something, verify its difference line, so each must end with status 1 and that reason.
TEST_F(CliOptionsTest, AFullStandardOutputFailsWithItsReason) {
    Simulator sim;
    const std::string device = " --device " + sim.Link();
    WriteGoodAndChanged();
    // The controller then holds good.cfg, so verify changed.cfg has a difference to print.
    ASSERT_EQ(Cli("write good.cfg" + device).status, 0);
    for (const std::string& arguments :
         {std::string("--version"), std::string("--help"), std::string("check good.cfg"),
          "read" + device, "read -o -" + device, "verify changed.cfg" + device}) {
        SCOPED_TRACE(arguments);
        const CliRun run = Cli(arguments, "/dev/null", "/dev/full");
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.err, "Cannot write standard output. No space left on device.\n");
    }
}

TEST_F(CliOptionsTest, TheLinkLogGoesToTheFolderGiven) {
    Simulator sim;
    const std::string device = " --device " + sim.Link();
    ASSERT_EQ(::mkdir("logs", 0700), 0);
    const CliRun run = Cli("read --port 5 --log-dir logs" + device);
    EXPECT_EQ(run.status, 0) << run.err;
    // With --log-dir, nothing is written to the current folder.
    EXPECT_FALSE(Exists("port5.log"));
    // Its lines keep their CR LF, whatever the terminal's messages end with.
    EXPECT_NE(ReadBytes("logs/port5.log").find(Cp1251("  i COM5 закрыт\r\n")), std::string::npos);

    WriteBytes("good.cfg", GoodCfg);
    struct Case {
        std::string arguments;
        int status;
        std::string err;
    };
    // A folder that is missing, a file given as the folder, and check, which opens no port and so
    // takes no log folder, are each refused with their own message.
    const Case refused[] = {
        {"read --log-dir=missing" + device, 1,
         "Cannot write the log folder \"missing\". No such file or directory.\n"},
        {"write good.cfg --log-dir good.cfg" + device, 1,
         "Cannot write the log folder \"good.cfg\". Not a directory.\n"},
        {"check good.cfg --log-dir logs", 2, "dravik_cli: check works offline"},
    };
    for (const Case& c : refused) {
        SCOPED_TRACE(c.arguments);
        const CliRun failed = Cli(c.arguments);
        EXPECT_EQ(failed.status, c.status);
        EXPECT_EQ(failed.err.rfind(c.err, 0), 0u) << failed.err;
    }
    // None of the refused commands got as far as opening port 1.
    EXPECT_FALSE(Exists("port1.log")); // refused before the port opened
}

// A current directory the user may not write: the log goes to the state folder, as the window's
// does. The privileged user writes anywhere, so the command runs as nobody then.
TEST_F(CliOptionsTest, AnUnwritableCurrentDirectoryLogsToTheStateFolder) {
    Simulator sim;
    // The command runs after "cd locked", so the device is given as an absolute path with its
    // links resolved.
    char* real = ::realpath(sim.Link().c_str(), nullptr);
    ASSERT_NE(real, nullptr);
    const std::string device = real;
    std::free(real);
    const bool root = ::geteuid() == 0;
    // Mode 0555 leaves the folder without write permission for anyone but root.
    ASSERT_EQ(::mkdir("locked", 0555), 0);
    ASSERT_EQ(::mkdir("home", 0777), 0);
    // As root the command runs as Nobody, which needs the device open to others, the test folder
    // searchable and home writable; mkdir's mode is masked by the umask, so chmod sets 0777
    // outright.
    if (root) {
        ASSERT_EQ(::chmod(device.c_str(), 0666), 0);
        ASSERT_EQ(::chmod(Dir.Path().c_str(), 0711), 0);
        ASSERT_EQ(::chmod("home", 0777), 0); // whatever the umask
    }
    const std::string home = Dir.File("home");
    // The state and configuration homes point inside home, so the log's fallback folder is known
    // to the test.
    const std::string prefix = "cd locked && env XDG_STATE_HOME=" + home +
                               "/state XDG_CONFIG_HOME=" + home + "/config " +
                               (root ? "setpriv --reuid=" + std::to_string(Nobody) +
                                           " --regid=" + std::to_string(Nobody) + " --clear-groups "
                                     : std::string());
    const CliRun run =
        Cli("read --port 9 --device " + device, "/dev/null", Dir.File("cli.out"), prefix);
    EXPECT_EQ(run.status, 0) << run.err;
    // The fallback is the dravik_conf folder under XDG_STATE_HOME.
    EXPECT_NE(ReadBytes(home + "/state/dravik_conf/port9.log").find("COM9"), std::string::npos);
    EXPECT_FALSE(Exists("locked/port9.log"));
}

} // namespace
} // namespace dravik::test
