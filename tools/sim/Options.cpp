/*
 * Turns the simulator's command line into an Options value. Any mistake ends the program through
 * Fail with status 2, and --help or --version end it with status 0 after printing. ParseOptions
 * walks argv once. It hands the values of --turnaround and --tcp to ParseNumber, and each --fault
 * to ParseFault, which splits the name from the value and passes busy on to ParseBusy. Faults that
 * name a register are checked against RegisterState::Served before they are accepted. An option
 * given twice keeps its last value, while faults pile up in the order they appear.
 */
#include "Options.h"

#include "RegisterState.h"
#include "base/MessageLanguage.h"
#include "base/Version.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace sim {
namespace {

// This is one of the two texts dravik::InUserLanguage picks from for --help. Error messages always
// append this English text instead.
const char* const Usage =
    "Usage: dravik_sim --link PATH [--state FILE] [--pace] [--turnaround MS] [--fault F]...\n"
    "       dravik_sim --tcp PORT [--state FILE]\n"
    "       dravik_sim --help | --version\n"
    "  --link PATH      make PATH a symbolic link to the simulator's terminal; printed when ready\n"
    "  --state FILE     registers to start from, written at start, after every write and on exit;\n"
    "                   lines \"<register> 0x<value>\" for 32, 36..67 and 256..355\n"
    "  --pace           answer byte by byte at the wire speed of 19200 baud 8N1\n"
    "  --turnaround MS  with --pace, the pause before an answer (default 5)\n"
    "  --fault F        silent | badcrc | wrongaddr | exception=N | drop=K (ignore the first\n"
    "                   K requests) | hangup=K (answer K requests, then unplug on the next one\n"
    "                   and come back on a fresh terminal behind the same link)\n"
    "                   | echo (return every request before anything else, as a two-wire\n"
    "                   adapter does) | late=MS (answer MS ms after the request)\n"
    "                   | trickle=MS (send the answer one byte every MS ms)\n"
    "                   | stuck=R (register R keeps its value through a write that is still\n"
    "                   acknowledged)\n"
    "                   | busy=R[:N] (answer exception 6, busy, to a write that covers\n"
    "                   register R: the first N such writes, or every one)\n"
    "                   | lost=R (apply the first write that covers register R and send no\n"
    "                   answer; busy refusals of R begin after it)\n"
    "  --tcp PORT       serve the same registers as Modbus TCP on 127.0.0.1:PORT (unit 32 or\n"
    "                   255), as a gateway would; prints modbus-tcp://127.0.0.1:PORT when ready\n"
    "Ends on SIGINT or SIGTERM.\n";

// It must describe the same options as Usage, since --help may show either text.
const char* const RussianUsage =
    "Использование: dravik_sim --link ПУТЬ [--state ФАЙЛ] [--pace] [--turnaround МС]\n"
    "                          [--fault F]...\n"
    "               dravik_sim --tcp ПОРТ [--state ФАЙЛ]\n"
    "               dravik_sim --help | --version\n"
    "  --link ПУТЬ      сделать ПУТЬ символической ссылкой на терминал симулятора; путь\n"
    "                   выводится, когда симулятор готов\n"
    "  --state ФАЙЛ     регистры, с которых начать; файл записывается при запуске, после\n"
    "                   каждой записи и при выходе; строки \"<регистр> 0x<значение>\" для 32,\n"
    "                   36..67 и 256..355\n"
    "  --pace           отвечать побайтно со скоростью линии 19200 бод 8N1\n"
    "  --turnaround МС  с --pace пауза перед ответом (по умолчанию 5)\n"
    "  --fault F        silent | badcrc | wrongaddr | exception=N | drop=K (пропустить первые\n"
    "                   K запросов) | hangup=K (ответить на K запросов, отключиться на\n"
    "                   следующем и вернуться на новом терминале за той же ссылкой)\n"
    "                   | echo (возвращать каждый запрос раньше всего остального, как\n"
    "                   двухпроводный адаптер) | late=МС (отвечать через МС мс после запроса)\n"
    "                   | trickle=МС (посылать ответ по одному байту каждые МС мс)\n"
    "                   | stuck=R (регистр R сохраняет значение при записи, которую всё же\n"
    "                   подтверждает)\n"
    "                   | busy=R[:N] (отвечать исключением 6, «занято», на запись, которая\n"
    "                   затрагивает регистр R: на первые N таких записей или на каждую)\n"
    "                   | lost=R (выполнить первую запись, которая затрагивает регистр R, и\n"
    "                   не ответить; отказы «занято» для R начинаются после неё)\n"
    "  --tcp ПОРТ       обслуживать те же регистры как Modbus TCP на 127.0.0.1:ПОРТ\n"
    "                   (устройство 32 или 255), как шлюз; когда готов, выводит\n"
    "                   modbus-tcp://127.0.0.1:ПОРТ\n"
    "Завершается по SIGINT или SIGTERM.\n";

// Accepts only a whole decimal number in 0..1000000. strtol must consume the entire text, errno
// catches overflow, and then the range is checked. For example, '12ms' leaves end at 'm' and
// fails, and '-1' fails the sign test. A leading space or '+' is still taken by strtol. The bound
// keeps the int cast exact, and because Fail never returns, the return is reached only with a good
// value.
int ParseNumber(const std::string& text, const std::string& what) {
    char* end = nullptr;
    // Cleared first because strtol sets errno only on error, so a stale ERANGE would otherwise
    // reject a good number.
    errno = 0;
    const long value = std::strtol(text.c_str(), &end, 10);
    if (text.empty() || *end != '\0' || errno != 0 || value < 0 || value > 1000000) {
        Fail(what + " wants a whole number, not '" + text + "'", 2);
    }
    return static_cast<int>(value);
}

// busy=R or busy=R:N.
Fault ParseBusy(const std::string& value) {
    // With no colon, substr(0, npos) keeps the whole text. So 'busy=300' gives Value 300 and
    // leaves Times at 0, meaning every covering write is refused, while 'busy=300:2' refuses only
    // the first two. An empty register, as in 'busy=' or 'busy=:2', fails inside ParseNumber.
    const size_t colon = value.find(':');
    Fault busy{FaultKind::Busy, ParseNumber(value.substr(0, colon), "--fault busy")};
    // The register is checked before N is read, so a bad register is reported even when N is bad
    // as well.
    if (!RegisterState::Served(busy.Value)) {
        Fail("--fault busy wants a register of 32, 36..67 or 256..355", 2);
    }
    if (colon != std::string::npos) {
        busy.Times = ParseNumber(value.substr(colon + 1), "--fault busy");
    }
    return busy;
}

// Everything before the first '=' is the name, and with no '=' the value is empty. The flag faults
// silent, badcrc, wrongaddr and echo match only an empty value. So 'silent=1' falls through to the
// unknown-fault error, while 'silent=' still counts as silent.
Fault ParseFault(const std::string& text) {
    const size_t eq = text.find('=');
    const std::string name = text.substr(0, eq);
    const std::string value = eq == std::string::npos ? "" : text.substr(eq + 1);
    // Shared by the numeric faults. A missing or empty value is refused with '--fault NAME wants
    // =N' before ParseNumber sees it.
    const auto withValue = [&](FaultKind kind) {
        if (value.empty()) {
            Fail("--fault " + name + " wants =N", 2);
        }
        return Fault{kind, ParseNumber(value, "--fault " + name)};
    };
    if (name == "silent" && value.empty()) {
        return {FaultKind::Silent};
    }
    if (name == "badcrc" && value.empty()) {
        return {FaultKind::BadCrc};
    }
    if (name == "wrongaddr" && value.empty()) {
        return {FaultKind::WrongAddress};
    }
    if (name == "exception") {
        return withValue(FaultKind::Exception);
    }
    if (name == "drop") {
        return withValue(FaultKind::Drop);
    }
    if (name == "hangup") {
        return withValue(FaultKind::HangUp);
    }
    if (name == "echo" && value.empty()) {
        return {FaultKind::Echo};
    }
    if (name == "late") {
        return withValue(FaultKind::Late);
    }
    if (name == "trickle") {
        return withValue(FaultKind::Trickle);
    }
    if (name == "stuck") {
        // Stuck and lost name a register, so after the numeric parse the number must also be a
        // served register. A number outside the served set is refused here.
        const Fault stuck = withValue(FaultKind::Stuck);
        if (!RegisterState::Served(stuck.Value)) {
            Fail("--fault stuck wants a register of 32, 36..67 or 256..355", 2);
        }
        return stuck;
    }
    if (name == "busy") {
        return ParseBusy(value);
    }
    if (name == "lost") {
        const Fault lost = withValue(FaultKind::Lost);
        if (!RegisterState::Served(lost.Value)) {
            Fail("--fault lost wants a register of 32, 36..67 or 256..355", 2);
        }
        return lost;
    }
    // Fail does not return, so no Fault needs to follow it.
    Fail("unknown fault '" + text + "'", 2);
}

// --help and --version end here. Standard output that is closed or full is a failure, said on
// standard error, so that a script never takes a lost answer for a given one.
[[noreturn]] void Answer(const std::string& text) {
    // Both calls are checked because stdout is buffered, so a closed pipe may only show up at
    // fflush. With SIGPIPE ignored in main, that write fails with EPIPE, and errno carries the
    // reason into the message.
    if (std::fputs(text.c_str(), stdout) < 0 || std::fflush(stdout) != 0) {
        Fail(std::string("standard output: ") + std::strerror(errno), 1);
    }
    std::exit(0);
}

} // namespace

// Every message is prefixed with the program name. The header defaults status to 1 for runtime
// failures, and 2 marks command-line mistakes.
[[noreturn]] void Fail(const std::string& text, int status) {
    std::fprintf(stderr, "dravik_sim: %s\n", text.c_str());
    std::exit(status);
}

Options ParseOptions(int argc, char** argv) {
    Options o;
    // Arguments are read left to right and take effect at once. So '--bogus --help' fails on
    // --bogus, while '--help --bogus' prints the help and exits.
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        // Takes the next argument as this option's value and moves i past it. A value that looks
        // like an option, as in '--link --pace', is still taken as the path. An option with
        // nothing after it fails.
        const auto value = [&]() -> std::string {
            if (i + 1 >= argc) {
                Fail(a + " wants a value", 2);
            }
            return argv[++i];
        };
        if (a == "--help" || a == "-h") {
            Answer(dravik::InUserLanguage(Usage, RussianUsage));
        } else if (a == "--version") {
            Answer(std::string("dravik_sim ") + dravik::ProgramVersion + "\n");
        } else if (a == "--link") {
            o.Link = value();
        } else if (a == "--state") {
            o.StatePath = value();
        } else if (a == "--pace") {
            o.Pace = true;
        } else if (a == "--turnaround") {
            o.TurnaroundMs = ParseNumber(value(), "--turnaround");
        } else if (a == "--tcp") {
            // ParseNumber lets 0 through, but 0 in TcpPort means no TCP, so the 1..65535 check
            // refuses it here.
            o.TcpPort = ParseNumber(value(), "--tcp");
            if (o.TcpPort < 1 || o.TcpPort > 65535) {
                Fail("--tcp wants a port 1..65535", 2);
            }
        } else if (a == "--fault") {
            // Each --fault adds one entry, so faults can be combined and repeated.
            o.Faults.push_back(ParseFault(value()));
        } else {
            Fail("unknown option '" + a + "'\n" + Usage, 2);
        }
    }
    // A TCP port alone is enough to run. Both --link and --tcp may be given, and main then takes
    // the TCP path because TcpPort is nonzero.
    if (o.Link.empty() && o.TcpPort == 0) {
        Fail(std::string("--link PATH is required\n") + Usage, 2);
    }
    return o;
}

} // namespace sim
