#include "testers/os_layer.h"

#include <windows.h>

#include "text/text.h"

namespace kel {

namespace {

// Statically initialised, so the DLL needs no start-up code for it.
SRWLOCK g_lock = SRWLOCK_INIT;
long g_holders = 0;

// Programs started without an environment of their own lack "SystemRoot",
// and modules that build system paths from it then fail.
void RepairSystemRoot() {
    wchar_t expanded[kPathChars];
    DWORD length = ExpandEnvironmentStringsW(L"%SystemRoot%", expanded, kPathChars);
    if (length > kPathChars) return;  // expands, to a long folder
    bool missing = length == 0 || expanded[0] == 0 || expanded[0] == L'%';
    if (!missing) return;
    wchar_t windows[kPathChars];
    UINT got = GetWindowsDirectoryW(windows, kPathChars);
    if (got == 0 || got >= kPathChars) return;
    SetEnvironmentVariableW(L"SystemRoot", windows);
}

}  // namespace

uint32_t OsLayerAcquire() {
    AcquireSRWLockExclusive(&g_lock);
    if (g_holders++ == 0) RepairSystemRoot();
    ReleaseSRWLockExclusive(&g_lock);
    return 0;
}

void OsLayerRelease() {
    AcquireSRWLockExclusive(&g_lock);
    if (g_holders > 0) --g_holders;
    ReleaseSRWLockExclusive(&g_lock);
}

long OsLayerHolders() {
    AcquireSRWLockExclusive(&g_lock);
    long holders = g_holders;
    ReleaseSRWLockExclusive(&g_lock);
    return holders;
}

}  // namespace kel
