#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace dravik {

// What a command-line program takes from and gives to the one who runs it: its arguments, its
// standard streams, the streams it inherited by name. Texts are UTF-8 on both sides of these
// calls; each system shows them as its terminal or console wants them.

enum class TStandardStream { Output, Error };

// Sets up the process before anything is said or written: system texts in the user's language
// and code set, and a write past a file-size limit failing with EFBIG rather than ending the
// program.
void StartCommandLineProgram();

// The program's arguments, the program's name first, in UTF-8 (on Windows taken from the command
// line's UTF-16, so that a Cyrillic path arrives whatever the console's code page).
std::vector<std::string> ProgramArguments(int argc, char** argv);

// Writes text to a standard stream and flushes it: byte for byte to a pipe, a file or a terminal;
// a Windows console is given the characters themselves. 0, or the errno value of the failure.
int WriteStandardStream(TStandardStream stream, std::string_view text);

// One read of standard input.
struct TInputChunk {
    size_t Count = 0; // bytes read; 0 with Error 0 at the end of the input
    int Error = 0;    // errno value: EINTR when a user's interrupt ended the wait
};

// Reads at most size bytes of standard input into buffer, waiting for some.
TInputChunk ReadStandardInputChunk(char* buffer, size_t size);

// The number NamedStream gives for standard output.
inline constexpr int StandardOutputNumber = 1;

// The stream an output path names when it stands for one the program already has open (on Linux
// /dev/stdout, /dev/stderr, /dev/fd/N, /proc/self/fd/N), or -1: for any other path, and for every
// path on Windows, where an open handle has no file name.
int NamedStream(const std::string& path);

// Writes all of bytes through a stream NamedStream gave, as it is (an append stays an append).
// 0, or the errno value of the failure.
int WriteNamedStream(int stream, std::string_view bytes);

// A word the system's command shell reads back unchanged, for a command line the program shows:
// single-quoted for a POSIX shell, double-quoted for cmd on Windows (where a path holds no double
// quote; PowerShell would expand a $ inside, so the line is a cmd command and the docs say so).
std::string ShellWord(const std::string& word);

} // namespace dravik
