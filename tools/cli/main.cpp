// dravik_cli: headless backup and restore of a controller's configuration.
#include "HistoryCommand.h"
#include "LogFolder.h"
#include "Options.h"
#include "OutputPath.h"
#include "PortCommands.h"
#include "StandardStreams.h"
#include "WriteReport.h"
#include "base/Cancellation.h"
#include "base/Console.h"
#include "base/Exception.h"
#include "base/MessageLanguage.h"
#include "base/ProgramGuard.h"
#include "base/Text.h"
#include "base/UserInterrupts.h"
#include "base/Version.h"
#include "config/ConfigFile.h"
#include "config/ConfigHistory.h"
#include "config/FileContent.h"
#include "config/Settings.h"
#include "protocol/ConfigCheck.h"
#include "protocol/ConfigTransfer.h"
#include "protocol/FailureAdvice.h"
#include "protocol/HistoryCopies.h"
#include "protocol/RegisterMap.h"
#include "protocol/ScriptCodec.h"
#include "protocol/Terminal.h"
#include "protocol/WriteFailures.h"

#include <exception>
#include <optional>
#include <string>
#include <vector>

namespace {

using namespace dravik;
using namespace dravik::cli;

constexpr int ExitSuccess = 0;
constexpr int ExitFailed = 1;
constexpr int ExitUsage = 2;
constexpr int ExitDiffers = 3;
constexpr int WordsPerLine = 8;

// The running command looks at this; the user's interrupts (base/UserInterrupts.h) set it.
TCancellation Interruption;

std::string LoadBytes(const std::string& path) {
    return path == StandardStreamName ? ReadStandardInput(Interruption) : ReadFileContent(path);
}

TTerminalConfig LoadFile(const std::string& path) {
    return ParseConfig(LoadBytes(path));
}

// The port and the map of the options, else the window's settings, stopped by a signal.
// keepsCopies: a write keeps what the controller held in the history first.
TTerminalOptions TerminalOptions(const TOptions& o, bool keepsCopies) {
    cli::ChooseLinkLogFolder(o.LogFolder);
    const std::string settings = WindowSettingsFilePath();
    const uint8_t port = o.Port ? *o.Port : LoadPortSetting(settings);
    TPortResolver resolver = o.Device.empty() ? MakePortResolver(settings) : FixedDevice(o.Device);
    TKeepBefore keep =
        keepsCopies ? KeepBeforeWritesIn(HistoryFolder(), port, resolver) : TKeepBefore();
    return {.Port = port,
            .Resolver = std::move(resolver),
            .Cancellation = &Interruption,
            .KeepBefore = std::move(keep)};
}

// What the technician can do about a failure, said on standard error after its message. The
// serial ports in it are listed by the window's port map, as `ports` lists them, also when
// --device named the device the command opened.
void SayAdvice(const std::exception& failure, const TTerminal& terminal) {
    const TPortResolver portMap = MakePortResolver(WindowSettingsFilePath());
    for (const std::string& line : FailureAdvice(
             failure, terminal.Options().Port, terminal.Options().Resolver, portMap, ThisHost())) {
        PutError(ForTerminal(line) + '\n');
    }
}

// The port the terminal opens and the device it stands for.
TCopyOrigin TargetOf(const TTerminal& terminal) {
    const TTerminalOptions& options = terminal.Options();
    return {options.Port, options.Resolver ? options.Resolver(options.Port) : std::string()};
}

// A write the controller took in part: how to put the copy back into this controller, then the
// advice for what stopped it, which still applies. A stop by an interrupt keeps its status.
int SayPartialWrite(const TPartialWrite& e, const TTerminal& terminal) {
    Say(e.message());
    if (!e.Copy.empty() && !e.Unproven) { // a whole write left unproven is checked, not undone
        PutError(RestoreLine(e.Copy, TargetOf(terminal)));
    }
    try {
        std::rethrow_exception(e.Cause);
    } catch (const std::exception& cause) {
        SayAdvice(cause, terminal);
    }
    return e.Cancelled ? InterruptedExitStatus() : ExitFailed;
}

// Runs a command on the controller. Its failure is said with what to do about it, the advice
// lines after the message (an interruption is not a failure of the line and goes on up).
template <typename F>
int WithTerminal(const TOptions& o, F&& command, bool keepsCopies = false) {
    TTerminal terminal(TerminalOptions(o, keepsCopies));
    try {
        return command(terminal);
    } catch (const TCancelled&) {
        throw;
    } catch (const TPartialWrite& e) {
        return SayPartialWrite(e, terminal);
    } catch (const TCopyNotKept& e) {
        Say(e.message());
        PutError(NoBackupLine);
        return ExitFailed;
    } catch (const Exception& e) {
        Say(e.message());
        SayAdvice(e, terminal);
        return ExitFailed;
    }
}

// A name of a descriptor already open (/dev/stdout, /dev/fd/N) is written through it, as "-"
// is: a safe save would rename over what it stands for, a journal opened for appending.
void SaveRead(const TOptions& o, const TTerminalConfig& config) {
    if (o.Output.empty() || o.Output == StandardStreamName) {
        WriteStandardOutput(ConfigToXml(config));
    } else if (const int fd = NamedStream(o.Output); fd >= 0) {
        WriteThroughDescriptor(fd, ConfigToXml(config), o.Output);
    } else {
        SaveConfigFile(o.Output, config);
    }
}

// A copy that cannot be kept takes nothing from the read itself: it is only said.
void KeepReadInHistory(const TTerminal& terminal, const TTerminalConfig& config) {
    try {
        KeepReadCopy(terminal, HistoryFolder(), config);
    } catch (const Exception& e) {
        PutError("Предупреждение: ");
        Say(e.message());
    }
}

// A script area that cannot be decoded still gives the tanks and the lines before the fault:
// they are saved and kept like any read, and the failure is said after.
int Read(const TOptions& o) {
    return WithTerminal(o, [&](TTerminal& terminal) {
        TTerminalConfig config;
        try {
            ReadConfig(terminal, config);
        } catch (const TScriptDecodeError&) {
            SaveRead(o, config);
            KeepReadInHistory(terminal, config);
            throw;
        }
        SaveRead(o, config);
        KeepReadInHistory(terminal, config);
        return ExitSuccess;
    });
}

// A kept copy of another port's controller is not written here unless --force says so: a
// restore line run after the settings moved on would put one controller's configuration into
// another. True when it is refused, said with the command that puts it where it came from.
bool RefusedForOtherPort(const TOptions& o, const std::string& bytes, const TTerminal& terminal) {
    const std::optional<TCopyOrigin> origin = CopyOrigin(bytes, o.File);
    const TCopyOrigin target = TargetOf(terminal);
    if (o.Force || !origin || origin->Port == target.Port) {
        return false;
    }
    PutError(OtherPortRefusal(o.File, *origin, target.Port, target.Device));
    return true;
}

int Write(const TOptions& o) {
    const std::string bytes = LoadBytes(o.File);
    const TTerminalConfig config = ParseConfig(bytes);
    return WithTerminal(
        o,
        [&](TTerminal& terminal) {
            if (RefusedForOtherPort(o, bytes, terminal)) {
                return ExitFailed;
            }
            ReportWritten(WriteConfig(terminal, config));
            return ExitSuccess;
        },
        !o.NoBackup);
}

// Names every difference between the file and the controller on standard output.
int ShowDifferences(TTerminal& terminal, const TTerminalConfig& config) {
    const std::vector<std::string> differences = VerifyConfig(terminal, config);
    std::string lines;
    for (const std::string& difference : differences) {
        lines += ForTerminal(difference) + '\n';
    }
    WriteStandardOutput(lines);
    return differences.empty() ? ExitSuccess : ExitDiffers;
}

int Verify(const TOptions& o) {
    const TTerminalConfig config = LoadFile(o.File);
    return WithTerminal(o, [&](TTerminal& terminal) { return ShowDifferences(terminal, config); });
}

int Check(const TOptions& o) {
    const TTerminalConfig config = LoadFile(o.File);
    const std::vector<std::string> problems = ConfigProblems(config);
    for (const std::string& problem : problems) {
        Say(problem);
    }
    if (!problems.empty()) {
        return ExitFailed;
    }
    const std::vector<uint16_t> image = ScriptImage(CheckConfig(config));
    std::string lines;
    for (size_t k = 0; k < image.size(); ++k) {
        if (k % WordsPerLine == 0) {
            lines += (k == 0 ? "" : "\n") + std::to_string(ScriptRegister + k) + ":";
        }
        lines += Format(" %04X", image[k]);
    }
    WriteStandardOutput(image.empty() ? lines : lines + "\n");
    if (image.empty()) {
        PutError("no script: write leaves the controller's script area as it is\n");
    }
    return ExitSuccess;
}

int Run(const TOptions& o) {
    if (o.Help) {
        WriteStandardOutput(
            InUserLanguage(std::string(cli::Synopsis) + cli::UsageDetails + cli::PortCommandsUsage,
                           std::string(cli::RussianSynopsis) + cli::RussianUsageDetails +
                               cli::RussianPortCommandsUsage));
        return ExitSuccess;
    }
    if (o.Version) {
        WriteStandardOutput(std::string("dravik_cli ") + ProgramVersion + "\n");
        return ExitSuccess;
    }
    if (o.Command == "read") {
        return Read(o);
    }
    if (o.Command == "write") {
        return Write(o);
    }
    if (o.Command == "verify") {
        return Verify(o);
    }
    if (o.Command == "history") {
        return ListKeptConfigurations(HistoryFolder(), o.Json);
    }
    if (o.Command == "ports" || o.Command == "scan") {
        return RunPortCommand(o, o.Settings ? *o.Settings : WindowSettingsFilePath(),
                              &Interruption);
    }
    return Check(o);
}

// The arguments in UTF-8, as getopt takes them.
TOptions ParseArguments(int argc, char** argv) {
    std::vector<std::string> arguments = ProgramArguments(argc, argv);
    std::vector<char*> pointers;
    pointers.reserve(arguments.size() + 1);
    for (std::string& argument : arguments) {
        pointers.push_back(argument.data());
    }
    pointers.push_back(nullptr);
    return ParseOptions(static_cast<int>(arguments.size()), pointers.data());
}

// The command ends in order on the user's interrupt: the port closed and released, the link log
// block complete.
int Main(int argc, char** argv) {
    StartCommandLineProgram();
    InstallUserInterrupts(Interruption);
    try {
        return Run(ParseArguments(argc, argv));
    } catch (const TUsageError& e) {
        // The fault and the commands' lines, not the whole help: the message stays in sight.
        PutError("dravik_cli: " + e.Text + "\n\n" + cli::Synopsis +
                 "Try 'dravik_cli --help' for more information.\n");
        return ExitUsage;
    } catch (const TCancelled& e) {
        Say(e.message());
        return InterruptedExitStatus();
    } catch (const Exception& e) {
        Say(e.message());
        return ExitFailed;
    }
}

} // namespace

int main(int argc, char** argv) {
    const int status = RunProgram("dravik_cli", [&] { return Main(argc, argv); });
    CommandEnded();
    return status;
}
