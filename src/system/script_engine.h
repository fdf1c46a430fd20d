// Re-registering the system's VBScript engine for each side of the system.
#pragma once

#include <windows.h>
#include <msi.h>

namespace kel {

// The library's own view of the system, and the native 64-bit one (file
// system redirection off, the 64-bit registry view).
enum class ScriptSide { Own, Native };

// "32bit" or "64bit", as the log lines name the side.
const char16_t* ScriptSideLabel(ScriptSide side);

// Runs the registration command of the side's system folder and waits;
// the tool's exit code or a Windows error, each logged with the side.
DWORD RegisterVbscript(ScriptSide side, MSIHANDLE install);

// Deletes the current user's class key of the engine, with its tree, in
// the side's registry view; the registry result. Logs nothing.
LSTATUS DeleteUserVbscriptClass(ScriptSide side);

// Whether this process runs in the 32-bit emulation of 64-bit Windows.
bool ProcessRunsUnderWow64();

}  // namespace kel
