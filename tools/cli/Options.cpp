/*
 * Turns argv into TOptions in stages. getopt_long walks the arguments, and TakeOption stores each
 * option or positional word, keeping only the first usage fault. TakeCommand then picks the
 * command word and its FILE, and CheckOwnOptions and CheckPortOptions refuse the options that
 * command does not take. Every fault is a TUsageError carrying its message, and --help or
 * --version skip all checks. The file shares getopt's process-wide globals (optind, optarg,
 * optopt, opterr), which ParseOptions resets on each call, and it also holds the English and
 * Russian usage texts.
 */
#include "Options.h"

#include <getopt.h>
#include <vector>

namespace dravik::cli {
namespace {

// getopt_long's codes for the options without a short form.
constexpr int LogDirCode = 256;
// Each of these codes is above 255, so none can equal a short option character returned by
// getopt_long, and each differs from the others.
constexpr int NoBackupCode = 257;
constexpr int JsonCode = 258;
constexpr int SettingsCode = 259;
constexpr int ForceCode = 260;
// getopt_long's code for an argument that is not an option, with "-" leading the short options.
constexpr int ArgumentCode = 1;
// "-": keep every argument in its place (whatever POSIXLY_CORRECT says), ":": tell a missing
// value from an unknown option.
constexpr const char* ShortOptions = "-:p:d:o:hV";

// Every entry has a null flag pointer, so getopt_long returns the entry's last field as the code
// TakeOption switches on. The all-zero entry ends the table.
const option LongOptions[] = {
    {"port", required_argument, nullptr, 'p'},
    {"device", required_argument, nullptr, 'd'},
    {"output", required_argument, nullptr, 'o'},
    {"log-dir", required_argument, nullptr, LogDirCode},
    {"no-backup", no_argument, nullptr, NoBackupCode},
    {"force", no_argument, nullptr, ForceCode},
    {"json", no_argument, nullptr, JsonCode},
    {"settings", required_argument, nullptr, SettingsCode},
    {"help", no_argument, nullptr, 'h'},
    {"version", no_argument, nullptr, 'V'},
    {nullptr, 0, nullptr, 0},
};

// std::stoi throws on text with no number or on a value beyond int; the catch sets used to 0 so
// such text falls into the same error as any other bad value.
uint8_t ParsePort(const std::string& text) {
    size_t used = 0;
    int value = -1;
    try {
        value = std::stoi(text, &used);
    } catch (const std::exception&) {
        used = 0;
    }
    // Examples: "12" gives used 2 and value 12, which is accepted. "12x" stops at used 2 against
    // size 3 and is refused. "300" parses whole but exceeds 255 and is refused.
    if (used != text.size() || value < 0 || value > UINT8_MAX) {
        throw TUsageError{"--port wants a number 0..255, not '" + text + "'"};
    }
    return static_cast<uint8_t>(value);
}

// The option getopt_long has just refused, as the user wrote it.
std::string RefusedOption(char** argv) {
    // argv[optind - 1] is the element getopt_long consumed last. For a short option the refused
    // character is rebuilt from optopt, since one argv element may hold several short options or a
    // value. A long option is shown as written, including any "=value".
    std::string written = argv[optind - 1];
    if (optopt != 0 && !written.starts_with("--")) {
        return std::string("-") + static_cast<char>(optopt);
    }
    return written;
}

// Handles one code from getopt_long. It stores an option's value, appends a positional word, or
// throws TUsageError. A repeated option simply overwrites the earlier value, so the last one wins.
void TakeOption(int code, char** argv, TOptions& o, std::vector<std::string>& positional) {
    switch (code) {
    // With "-" leading ShortOptions, each non-option argument comes back as code 1 with optarg
    // holding it. The command and its FILE therefore keep their order wherever the options stand.
    case ArgumentCode:
        positional.emplace_back(optarg);
        break;
    case 'p':
        // ParsePort may throw here; ParseOptions catches the fault, keeps only the first one, and
        // carries on scanning.
        o.Port = ParsePort(optarg);
        break;
    case 'd':
        o.Device = optarg;
        break;
    case 'o':
        o.Output = optarg;
        break;
    case LogDirCode:
        o.LogFolder = optarg;
        break;
    case NoBackupCode:
        o.NoBackup = true;
        break;
    case ForceCode:
        o.Force = true;
        break;
    case JsonCode:
        o.Json = true;
        break;
    case SettingsCode:
        o.Settings = optarg;
        break;
    case 'h':
        o.Help = true;
        break;
    case 'V':
        o.Version = true;
        break;
    case ':':
        // MinGW's getopt_long gives this code for a value given to an option that takes none
        // ("--json=1") as well, where glibc's refuses the option: it is told as glibc tells it.
        if (const std::string refused = RefusedOption(argv);
            refused.find('=') == std::string::npos) {
            // Examples: "--port" at the end of the line gives "--port wants a value", and "-p"
            // gives "-p wants a value".
            throw TUsageError{refused + " wants a value"};
        }
        // A refused text containing '=' is taken as a value given to an option that takes none, so
        // it falls through to the unknown-option message, e.g. "unknown option --json=1".
        [[fallthrough]];
    // getopt_long returns '?' for an option it does not know; that code, and any code not listed
    // above, ends here.
    default:
        throw TUsageError{"unknown option " + RefusedOption(argv)};
    }
}

// ports and scan share their options and their checks, so both pass every test written against
// either of them.
bool IsPortCommand(const std::string& command) {
    return command == "ports" || command == "scan";
}

// The command word and its FILE, which write, check and verify want and the others refuse.
void TakeCommand(TOptions& o, const std::vector<std::string>& positional) {
    // The first positional word is the command even when options come before it, as in "-p 3
    // read".
    if (positional.empty()) {
        throw TUsageError{"no command given"};
    }
    o.Command = positional[0];
    const bool wantsFile = o.Command == "write" || o.Command == "check" || o.Command == "verify";
    // The accepted words are read, history, ports, scan, write, check and verify; any other word
    // is refused here before the FILE count is checked.
    if (o.Command != "read" && o.Command != "history" && !IsPortCommand(o.Command) && !wantsFile) {
        throw TUsageError{"unknown command " + o.Command};
    }
    // write, check and verify need exactly two positional words, and the others exactly one. For
    // example, "write a b" gives 3, not 2, so "write wants one FILE"; "read x" gives "read takes
    // no FILE (use -o)".
    if (positional.size() != (wantsFile ? 2u : 1u)) {
        throw TUsageError{o.Command + (wantsFile             ? " wants one FILE"
                                       : o.Command == "read" ? " takes no FILE (use -o)"
                                                             : " takes no FILE")};
    }
    if (wantsFile) {
        o.File = positional[1];
    }
}

// The options that belong to a few commands only.
void CheckOwnOptions(const TOptions& o) {
    // The checks run in this order and the first one that fails is thrown. An empty Output means
    // -o was not given, while "-o -" is non-empty and so counts as given.
    if (!o.Output.empty() && o.Command != "read") {
        throw TUsageError{"-o belongs to read"};
    }
    if (o.NoBackup && o.Command != "write") {
        throw TUsageError{"--no-backup belongs to write"};
    }
    if (o.Force && o.Command != "write") {
        throw TUsageError{"--force belongs to write"};
    }
    if (o.Json && o.Command != "history" && !IsPortCommand(o.Command)) {
        throw TUsageError{"--json belongs to history, ports and scan"};
    }
    if (o.Settings && !IsPortCommand(o.Command)) {
        throw TUsageError{"--settings belongs to ports and scan"};
    }
}

// The port, the device and the log folder: check and history open no port, ports opens none
// either, and scan asks every device, each under the number the port map gives it.
void CheckPortOptions(const TOptions& o) {
    // LogFolder is an optional, so "--log-dir" with an empty value still counts as given and is
    // refused for check and history.
    const bool offline = o.Command == "check" || o.Command == "history";
    if (offline && (o.Port || !o.Device.empty() || o.LogFolder)) {
        throw TUsageError{o.Command + " works offline and takes no port or log folder"};
    }
    if (!IsPortCommand(o.Command)) {
        return;
    }
    // The chain reports the first refused option in the order port, device, log folder. --log-dir
    // is refused only for ports, so scan keeps it for its link log.
    const char* refused = o.Port                                ? "--port"
                          : !o.Device.empty()                   ? "--device"
                          : o.LogFolder && o.Command == "ports" ? "--log-dir"
                                                                : nullptr;
    if (refused != nullptr) {
        throw TUsageError{o.Command + " takes no " + refused};
    }
}

} // namespace

// The English usage lines, one per command form, ending with the help and version form.
const char* const Synopsis =
    "Usage: dravik_cli read [-p N] [-d PATH] [--log-dir DIR] [-o FILE]\n"
    "       dravik_cli write FILE [-p N] [-d PATH] [--log-dir DIR] [--no-backup] [--force]\n"
    "       dravik_cli verify FILE [-p N] [-d PATH] [--log-dir DIR]\n"
    "       dravik_cli check FILE\n"
    "       dravik_cli history [--json]\n"
    "       dravik_cli ports [--json] [--settings FILE]\n"
    "       dravik_cli scan [--json] [--settings FILE] [--log-dir DIR]\n"
    "       dravik_cli --help | --version\n";

// Each command's description and each option's meaning, printed after the synopsis for help in
// English.
const char* const UsageDetails =
    "\n"
    "  read     read the controller's configuration and write it as a .cfg file to FILE,\n"
    "           or to standard output; a copy is kept in the history\n"
    "  write    load FILE and write to the controller what differs from it, then read it back\n"
    "           to prove it; print each difference written on standard output. What the\n"
    "           controller held is kept in the history first; when it cannot be, nothing\n"
    "           is written\n"
    "  verify   read the controller and compare it with what write FILE would leave in it;\n"
    "           print each difference on standard output\n"
    "  check    validate FILE as write would; on success print the script registers from 256\n"
    "  history  list the configurations kept in $XDG_STATE_HOME/dravik_conf/history\n"
    "           (~/.local/state/dravik_conf/history), newest first: time, COM port, device,\n"
    "           why it was kept (read, before-write) and its file. To put one back in the\n"
    "           controller it came from: dravik_cli write FILE -p N -d PATH\n"
    "A FILE of - is standard input; -o - is standard output. Options may come before or after\n"
    "the command; after -- every argument is a command or a FILE.\n"
    "\n"
    "  -p, --port=N        COM port number 0..255 (default: \"port\" in section [conn] of\n"
    "                      the window's settings file dravik_conf.ini, else 1); mapped to a\n"
    "                      device by section [ports] of that file (com1=/dev/...) or the\n"
    "                      fixed table COM1..32 /dev/ttyS0..31, COM33..64 /dev/ttyUSB0..31,\n"
    "                      COM65..96 /dev/ttyACM0..31\n"
    "  -d, --device=PATH   use this serial device; N then only names the log port<N>.log\n"
    "      --log-dir=DIR   write the link log port<N>.log to folder DIR\n"
    "  -o, --output=FILE   write the configuration read to FILE instead of standard output\n"
    "      --no-backup     write without keeping a copy of what the controller held\n"
    "      --force         write a kept copy to another port than the one it came from\n"
    "      --json          history: print a JSON array instead of the table\n"
    "  -h, --help          print this text and exit\n"
    "  -V, --version       print the version and exit\n"
    "\n"
    "Every byte of the link is logged to port<N>.log in the current directory, or, when that\n"
    "cannot be written, in $XDG_STATE_HOME/dravik_conf (~/.local/state/dravik_conf).\n"
    "Exit status: 0 success (verify: the controller agrees), 1 the operation failed,\n"
    "2 usage error, 3 verify: the controller differs; a command interrupted by SIGINT,\n"
    "SIGTERM or SIGHUP closes the port and the log, then exits 130, 143 or 129.\n"
    "See dravik_cli(1).\n";

// The same usage lines as Synopsis, in Russian, with FILE, PATH and DIR translated.
const char* const RussianSynopsis =
    "Использование: dravik_cli read [-p N] [-d ПУТЬ] [--log-dir ПАПКА] [-o ФАЙЛ]\n"
    "               dravik_cli write ФАЙЛ [-p N] [-d ПУТЬ] [--log-dir ПАПКА] [--no-backup] "
    "[--force]\n"
    "               dravik_cli verify ФАЙЛ [-p N] [-d ПУТЬ] [--log-dir ПАПКА]\n"
    "               dravik_cli check ФАЙЛ\n"
    "               dravik_cli history [--json]\n"
    "               dravik_cli ports [--json] [--settings ФАЙЛ]\n"
    "               dravik_cli scan [--json] [--settings ФАЙЛ] [--log-dir ПАПКА]\n"
    "               dravik_cli --help | --version\n";

// The same content as UsageDetails in Russian, line by line, including the exit statuses and
// signal codes.
const char* const RussianUsageDetails =
    "\n"
    "  read     считать конфигурацию контроллера и записать её как файл .cfg в ФАЙЛ\n"
    "           или в стандартный вывод; копия сохраняется в истории\n"
    "  write    загрузить ФАЙЛ и записать в контроллер то, чем он отличается, затем считать\n"
    "           записанное для проверки; каждое записанное различие выводится в стандартный\n"
    "           вывод. Сначала то, что хранил контроллер, сохраняется в истории; если это\n"
    "           невозможно, ничего не записывается\n"
    "  verify   считать контроллер и сравнить с тем, что в нём оставила бы write ФАЙЛ;\n"
    "           каждое различие выводится в стандартный вывод\n"
    "  check    проверить ФАЙЛ так же, как write; при успехе вывести регистры скрипта\n"
    "           начиная с 256\n"
    "  history  перечислить конфигурации, сохранённые в $XDG_STATE_HOME/dravik_conf/history\n"
    "           (~/.local/state/dravik_conf/history), от новых к старым: время, COM-порт,\n"
    "           устройство, причина сохранения (read, before-write) и файл. Чтобы вернуть\n"
    "           одну из них в тот контроллер, откуда она: dravik_cli write ФАЙЛ -p N -d ПУТЬ\n"
    "ФАЙЛ «-» — стандартный ввод; «-o -» — стандартный вывод. Параметры можно указывать до\n"
    "или после команды; после -- каждый аргумент — команда или ФАЙЛ.\n"
    "\n"
    "  -p, --port=N         номер COM-порта 0..255 (по умолчанию «port» в разделе [conn]\n"
    "                       файла настроек окна dravik_conf.ini, иначе 1); устройство\n"
    "                       задаёт раздел [ports] этого файла (com1=/dev/...) или постоянная\n"
    "                       таблица COM1..32 /dev/ttyS0..31, COM33..64 /dev/ttyUSB0..31,\n"
    "                       COM65..96 /dev/ttyACM0..31\n"
    "  -d, --device=ПУТЬ    использовать это последовательное устройство; N тогда только\n"
    "                       называет журнал port<N>.log\n"
    "      --log-dir=ПАПКА  писать журнал обмена port<N>.log в ПАПКУ\n"
    "  -o, --output=ФАЙЛ    записать считанную конфигурацию в ФАЙЛ, а не в стандартный вывод\n"
    "      --no-backup      записать, не сохраняя копию того, что хранил контроллер\n"
    "      --force          записать сохранённую копию в другой порт, не в тот, откуда она\n"
    "      --json           history: вывести массив JSON вместо таблицы\n"
    "  -h, --help           вывести эту справку и выйти\n"
    "  -V, --version        вывести версию и выйти\n"
    "\n"
    "Каждый байт обмена пишется в журнал port<N>.log в текущем каталоге, а если туда нельзя\n"
    "писать, — в $XDG_STATE_HOME/dravik_conf (~/.local/state/dravik_conf).\n"
    "Код завершения: 0 успех (verify: контроллер совпадает с файлом), 1 операция не удалась,\n"
    "2 ошибка использования, 3 verify: контроллер отличается; команда, прерванная SIGINT,\n"
    "SIGTERM или SIGHUP, закрывает порт и журнал и завершается с кодом 130, 143 или 129.\n"
    "См. dravik_cli(1).\n";

// Returns the parsed options, or throws the first TUsageError met. That is either a fault kept
// from the option scan or one raised by the command and option checks that follow it.
TOptions ParseOptions(int argc, char** argv) {
    TOptions o;
    std::vector<std::string> positional;
    std::optional<TUsageError> fault;
    optind = 0; // a full start, as for a fresh process
    opterr = 0; // the faults are told here, with the usage
    // The loop does not stop at a fault, so a --help or --version later on the line is still seen
    // and wins.
    for (int code = 0;
         (code = getopt_long(argc, argv, ShortOptions, LongOptions, nullptr)) != -1;) {
        try {
            TakeOption(code, argv, o, positional);
        } catch (const TUsageError& e) {
            if (!fault) {
                fault = e; // the first one is told
            }
        }
    }
    // getopt_long returns -1 at "--" and leaves optind just past it, so the remaining words are
    // added as positionals. For example, "write -- -p" gives the positionals "write" and "-p",
    // making "-p" the FILE.
    positional.insert(positional.end(), argv + optind, argv + argc); // those after "--"
    // This return comes before the fault and the command checks, so "dravik_cli --bogus --help"
    // still prints the help; Command stays empty in that case.
    if (o.Help || o.Version) {
        return o;
    }
    if (fault) {
        throw *fault;
    }
    // TakeCommand must run first, because both checks below compare the options against o.Command.
    TakeCommand(o, positional);
    CheckOwnOptions(o);
    CheckPortOptions(o);
    return o;
}

} // namespace dravik::cli
