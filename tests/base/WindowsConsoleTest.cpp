// The Windows side of the console and of the user's interrupts, run under Wine: the seam stands
// for a console, a pipe or a failing handle; the control handler is called as the system calls it.
#include "base/Console.h"
#include "base/ScopedSeam.h"
#include "base/UserInterrupts.h"
#include "platform/windows/base/ConsoleCalls.h"
#include "platform/windows/base/ConsoleControl.h"

#include <chrono>
#include <thread>

#include <gtest/gtest.h>

namespace dravik {
namespace {

using namespace std::chrono_literals;

// A standard handle that is a console or a pipe, each call's text kept; writes take at most
// Step units or bytes at a time, and fail with FailWith when it is set.
class FakeStreams : public ConsoleCalls {
public:
    bool Console = true;
    DWORD Step = MAXDWORD;
    DWORD FailWith = 0;
    std::wstring Shown;
    std::vector<std::wstring> Parts;
    std::string Bytes;

    HANDLE StandardHandle(DWORD) override { return reinterpret_cast<HANDLE>(uintptr_t{8}); }
    bool IsConsole(HANDLE) override { return Console; }
    bool IsPipe(HANDLE) override { return !Console; }
    BOOL WriteConsoleText(HANDLE, const wchar_t* text, DWORD length, DWORD* written) override {
        if (Failed()) {
            return FALSE;
        }
        *written = std::min(length, Step);
        Parts.emplace_back(text, length);
        Shown.append(text, *written);
        return TRUE;
    }
    BOOL WriteFile(HANDLE, const void* bytes, DWORD size, DWORD* written) override {
        if (Failed()) {
            return FALSE;
        }
        *written = std::min(size, Step);
        Bytes.append(static_cast<const char*>(bytes), *written);
        return TRUE;
    }
    BOOL PeekNamedPipe(HANDLE, DWORD* available) override {
        *available = 0; // a writer that never writes
        return TRUE;
    }

private:
    bool Failed() const {
        ::SetLastError(FailWith);
        return FailWith != 0;
    }
};

TEST(WindowsConsole, AConsoleIsGivenCharactersAndARedirectionTheUtf8Bytes) {
    FakeStreams streams;
    ScopedSeam<ConsoleCalls> seam(streams);
    const std::string text = "Прервано: COM3\n";
    EXPECT_EQ(WriteStandardStream(TStandardStream::Error, text), 0);
    EXPECT_EQ(streams.Shown, L"Прервано: COM3\n");
    streams.Console = false;
    EXPECT_EQ(WriteStandardStream(TStandardStream::Output, text), 0);
    EXPECT_EQ(streams.Bytes, text); // no CR added, nothing converted
}

TEST(WindowsConsole, ShortWritesGoOnAndALongTextIsNotCutInsideACharacter) {
    FakeStreams streams;
    ScopedSeam<ConsoleCalls> seam(streams);
    streams.Step = 3;
    EXPECT_EQ(WriteStandardStream(TStandardStream::Output, "Уровень 1234\n"), 0);
    EXPECT_EQ(streams.Shown, L"Уровень 1234\n");

    streams = FakeStreams();
    // A character beyond U+FFFF (two UTF-16 units) where the first part would end.
    const std::string longText = std::string(8191, 'a') + "\xF0\x9F\x94\xA7" + "z";
    EXPECT_EQ(WriteStandardStream(TStandardStream::Output, longText), 0);
    ASSERT_GE(streams.Parts.size(), 2u);
    EXPECT_EQ(streams.Parts[0].size(), 8191u);
    EXPECT_EQ(streams.Shown.size(), 8194u);
}

TEST(WindowsConsole, AFailedWriteGivesItsErrnoValue) {
    FakeStreams streams;
    ScopedSeam<ConsoleCalls> seam(streams);
    streams.Console = false;
    streams.FailWith = ERROR_NO_DATA; // the reader of the pipe went away
    EXPECT_EQ(WriteStandardStream(TStandardStream::Output, "x\n"), EPIPE);
    streams.Console = true;
    streams.FailWith = ERROR_INVALID_HANDLE;
    EXPECT_EQ(WriteStandardStream(TStandardStream::Error, "x\n"), EBADF);
}

TEST(WindowsConsole, AStreamThatTakesNothingEndsTheWriteWithEio) {
    FakeStreams streams;
    ScopedSeam<ConsoleCalls> seam(streams);
    streams.Step = 0; // each call succeeds and writes nothing
    EXPECT_EQ(WriteStandardStream(TStandardStream::Error, "x\n"), EIO);
    streams.Console = false;
    EXPECT_EQ(WriteStandardStream(TStandardStream::Output, "x\n"), EIO);
}

TEST(WindowsConsole, AnOpenHandleHasNoNameToWriteThrough) {
    EXPECT_EQ(NamedStream("/dev/stdout"), -1);
    EXPECT_EQ(NamedStream("CON"), -1);
    EXPECT_EQ(ShellWord("C:\\Users\\Иван Петров\\copy.cfg"),
              "\"C:\\Users\\Иван Петров\\copy.cfg\"");
}

TEST(WindowsConsole, CtrlCCancelsTheCommandAndEndsAWaitForInput) {
    TCancellation cancellation;
    InstallUserInterrupts(cancellation);
    FakeStreams streams;
    ScopedSeam<ConsoleCalls> seam(streams);
    streams.Console = false;
    std::thread user([] {
        std::this_thread::sleep_for(100ms);
        HandleConsoleControl(CTRL_C_EVENT);
    });
    char buffer[16];
    const TInputChunk chunk = ReadStandardInputChunk(buffer, sizeof buffer);
    user.join();
    EXPECT_EQ(chunk.Error, EINTR);
    EXPECT_TRUE(cancellation.IsCancelled());
    EXPECT_EQ(InterruptedExitStatus(), 130);
}

TEST(WindowsConsole, AClosingConsoleWaitsUntilTheCommandHasEnded) {
    TCancellation cancellation;
    InstallUserInterrupts(cancellation);
    const auto start = std::chrono::steady_clock::now();
    std::thread command([&] {
        while (!cancellation.IsCancelled()) {
            std::this_thread::sleep_for(10ms);
        }
        std::this_thread::sleep_for(300ms); // closing the line, saying the partial write
        CommandEnded();
    });
    EXPECT_EQ(HandleConsoleControl(CTRL_CLOSE_EVENT), TRUE);
    const auto waited = std::chrono::steady_clock::now() - start;
    command.join();
    EXPECT_GE(waited, 300ms);
    EXPECT_LT(waited, 4s); // not the whole bound
    EXPECT_EQ(InterruptedExitStatus(), 129);
    EXPECT_EQ(HandleConsoleControl(CTRL_LOGOFF_EVENT), FALSE);
}

} // namespace
} // namespace dravik
