// Starting a program and waiting for it without a time limit.
#pragma once

#include <windows.h>

namespace kel {

// Starts commandLine (a writable buffer, no application name, no handle
// inheritance, the inherited environment and folder, the given creation
// flags), waits for it to end and gives its exit code. Returns 0, or the
// error of CreateProcessW when it could not be started.
DWORD RunCommandAndWait(char16_t* commandLine, DWORD creationFlags, DWORD* exitCode);

}  // namespace kel
