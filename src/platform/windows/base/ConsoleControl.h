#pragma once

#include <windows.h>

namespace dravik {

// An event set when a user's interrupt has come (manual reset, never reset): a wait for input
// watches it beside its handle.
HANDLE InterruptEvent();

// The console control handler InstallUserInterrupts registers, for a test to call as the system
// would: Ctrl+C, Ctrl+Break and a console closing cancel the command; a close returns only once
// CommandEnded was called or a bound passed, since the program ends when it returns.
BOOL WINAPI HandleConsoleControl(DWORD event);

} // namespace dravik
