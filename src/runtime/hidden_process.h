// Starting a program of the product without a window, as the installer's
// service and setup actions do.
#pragma once

#include <windows.h>

#include "runtime/handles.h"

namespace kel {

// CreateProcessW with no application name and the command line unchanged
// (it must be writable), no inherited handles, CREATE_NO_WINDOW, the
// caller's environment, currentFolder (nullptr: the caller's own), a zeroed
// STARTUPINFOW with its size set. The thread handle is closed at once;
// process receives the process handle. Returns 0 or the error of the start.
DWORD StartHidden(char16_t* commandLine, KernelHandle& process, const char16_t* currentFolder = nullptr);

// StartHidden, then waits without a time limit and gives the exit code.
// Returns 0 or the error of the start (or of reading the exit code).
DWORD RunHiddenToEnd(char16_t* commandLine, DWORD* exitCode, const char16_t* currentFolder = nullptr);

}  // namespace kel
