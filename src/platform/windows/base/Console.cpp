#include "base/Console.h"

#include "base/ScopedSeam.h"
#include "platform/windows/base/ConsoleCalls.h"
#include "platform/windows/base/ConsoleControl.h"
#include "platform/windows/base/WideText.h"
#include "platform/windows/base/WindowsError.h"

#include <algorithm>
#include <cerrno>
#include <shellapi.h>

namespace dravik {
namespace {

// WriteConsoleW takes a bounded buffer on older systems; larger texts go in parts of this many
// UTF-16 units.
constexpr DWORD ConsoleChunk = 8192;
constexpr DWORD MaxTransfer = 1u << 30;
// How often a wait for a pipe's input looks for bytes; an interrupt ends it at once.
constexpr DWORD PipePollMs = 50;
// A console's read that Ctrl+C ends returns no bytes, maybe before the handler's thread has run:
// the time the handler gets to say so.
constexpr DWORD HandlerLagMs = 200;

DWORD StandardHandleOf(TStandardStream stream) {
    return stream == TStandardStream::Output ? STD_OUTPUT_HANDLE : STD_ERROR_HANDLE;
}

bool IsValid(HANDLE handle) {
    return handle != nullptr && handle != INVALID_HANDLE_VALUE;
}

// The length of the next part of text: at most ConsoleChunk units, never parting a surrogate pair.
DWORD ConsolePart(std::wstring_view text) {
    DWORD length = static_cast<DWORD>(std::min<size_t>(text.size(), ConsoleChunk));
    if (length < text.size() && length > 1 && IS_HIGH_SURROGATE(text[length - 1])) {
        --length;
    }
    return length;
}

int WriteToConsole(ConsoleCalls& calls, HANDLE handle, std::string_view utf8) {
    const std::wstring wide = Utf8ToWide(utf8);
    std::wstring_view rest = wide;
    while (!rest.empty()) {
        DWORD written = 0;
        if (!calls.WriteConsoleText(handle, rest.data(), ConsolePart(rest), &written)) {
            return LastErrno();
        }
        if (written == 0) {
            return EIO; // a stream that takes nothing would be asked again forever
        }
        rest.remove_prefix(written);
    }
    return 0;
}

int WriteBytes(ConsoleCalls& calls, HANDLE handle, std::string_view bytes) {
    while (!bytes.empty()) {
        DWORD written = 0;
        const DWORD size = static_cast<DWORD>(std::min<size_t>(bytes.size(), MaxTransfer));
        if (!calls.WriteFile(handle, bytes.data(), size, &written)) {
            return LastErrno();
        }
        if (written == 0) {
            return EIO;
        }
        bytes.remove_prefix(written);
    }
    return 0;
}

bool Interrupted(DWORD waitMs) {
    return WaitForSingleObject(InterruptEvent(), waitMs) == WAIT_OBJECT_0;
}

// Waits until the pipe holds bytes or is closed; false when an interrupt came first.
bool AwaitPipeInput(ConsoleCalls& calls, HANDLE pipe) {
    for (;;) {
        DWORD available = 0;
        if (!calls.PeekNamedPipe(pipe, &available) || available > 0) {
            return true; // the read says what is wrong with it, or what the pipe holds
        }
        if (Interrupted(PipePollMs)) {
            return false;
        }
    }
}

} // namespace

HANDLE ConsoleCalls::StandardHandle(DWORD which) {
    return ::GetStdHandle(which);
}

bool ConsoleCalls::IsConsole(HANDLE handle) {
    DWORD mode = 0;
    return ::GetFileType(handle) == FILE_TYPE_CHAR && ::GetConsoleMode(handle, &mode) != 0;
}

bool ConsoleCalls::IsPipe(HANDLE handle) {
    return ::GetFileType(handle) == FILE_TYPE_PIPE;
}

BOOL ConsoleCalls::WriteConsoleText(HANDLE handle, const wchar_t* text, DWORD length,
                                    DWORD* written) {
    return ::WriteConsoleW(handle, text, length, written, nullptr);
}

BOOL ConsoleCalls::WriteFile(HANDLE handle, const void* bytes, DWORD size, DWORD* written) {
    return ::WriteFile(handle, bytes, size, written, nullptr);
}

BOOL ConsoleCalls::ReadFile(HANDLE handle, void* bytes, DWORD size, DWORD* got) {
    return ::ReadFile(handle, bytes, size, got, nullptr);
}

BOOL ConsoleCalls::PeekNamedPipe(HANDLE handle, DWORD* available) {
    return ::PeekNamedPipe(handle, nullptr, 0, nullptr, available, nullptr);
}

ConsoleCalls& CurrentConsoleCalls() {
    static ConsoleCalls system;
    return CurrentSeam(system);
}

void StartCommandLineProgram() {
    // Nothing to set: texts reach the console through the wide calls, whatever its code page,
    // and system texts come from the system in Unicode.
}

std::vector<std::string> ProgramArguments(int argc, char** argv) {
    int count = 0;
    wchar_t** const wide = ::CommandLineToArgvW(::GetCommandLineW(), &count);
    if (wide == nullptr) {
        return std::vector<std::string>(argv, argv + argc); // the code page's, better than none
    }
    std::vector<std::string> arguments;
    for (int k = 0; k < count; ++k) {
        arguments.push_back(WideToUtf8(wide[k]));
    }
    ::LocalFree(wide);
    return arguments;
}

// As Windows documents for console programs: a console gets characters (WriteConsoleW), a
// redirection gets the UTF-8 bytes (WriteFile), so a file or a pipe holds what Linux writes.
int WriteStandardStream(TStandardStream stream, std::string_view text) {
    ConsoleCalls& calls = CurrentConsoleCalls();
    const HANDLE handle = calls.StandardHandle(StandardHandleOf(stream));
    if (!IsValid(handle)) {
        return EBADF;
    }
    return calls.IsConsole(handle) ? WriteToConsole(calls, handle, text)
                                   : WriteBytes(calls, handle, text);
}

// A pipe is waited on here, so that Ctrl+C ends the wait; a console's read is ended by Ctrl+C
// itself; a file's read does not wait.
TInputChunk ReadStandardInputChunk(char* buffer, size_t size) {
    ConsoleCalls& calls = CurrentConsoleCalls();
    const HANDLE input = calls.StandardHandle(STD_INPUT_HANDLE);
    if (!IsValid(input)) {
        return {.Error = EBADF};
    }
    if (calls.IsPipe(input) && !AwaitPipeInput(calls, input)) {
        return {.Error = EINTR};
    }
    DWORD got = 0;
    const DWORD wanted = static_cast<DWORD>(std::min<size_t>(size, MaxTransfer));
    if (!calls.ReadFile(input, buffer, wanted, &got)) {
        const DWORD error = ::GetLastError();
        if (error == ERROR_BROKEN_PIPE || error == ERROR_HANDLE_EOF) {
            return {}; // the writer closed its end
        }
        return {.Error = error == ERROR_OPERATION_ABORTED ? EINTR : ErrnoOf(error)};
    }
    if (got == 0 && Interrupted(calls.IsConsole(input) ? HandlerLagMs : 0)) {
        return {.Error = EINTR}; // no end of input: the read that Ctrl+C cut short
    }
    return {.Count = got};
}

std::string ShellWord(const std::string& word) {
    return '"' + word + '"';
}

int NamedStream(const std::string&) {
    return -1; // an open handle has no file name to be written through
}

int WriteNamedStream(int, std::string_view) {
    return EBADF;
}

} // namespace dravik
