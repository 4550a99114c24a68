#include "base/ProgramGuard.h"

#include "base/Console.h"
#include "base/Exception.h"
#include "base/Text.h"

#include <exception>
#include <new>
#include <string>
#include <string_view>

namespace dravik {
namespace {

constexpr int ExitFailed = 1;

// Nothing here allocates on Linux: the memory may be gone. The console's own way of showing text
// (a Windows console takes characters) is kept.
int Report(const char* program, const char* message) {
    for (const std::string_view part : {std::string_view(program), std::string_view(": "),
                                        std::string_view(message), std::string_view("\n")}) {
        WriteStandardStream(TStandardStream::Error, part);
    }
    return ExitFailed;
}

} // namespace

int RunProgram(const char* program, const std::function<int()>& body) {
    try {
        try {
            return body();
        } catch (const Exception& e) {
            return Report(program, Cp1251ToUtf8(WithFullStop(e.message())).c_str());
        }
    } catch (const std::bad_alloc&) {
        return Report(program, "out of memory");
    } catch (const std::exception& e) {
        return Report(program, e.what());
    } catch (...) {
        return Report(program, "unexpected failure");
    }
}

} // namespace dravik
