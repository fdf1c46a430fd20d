// The DLL's entry point (the linker's -e): seeds the stack guard before any
// code of the DLL runs, then hands over to the C runtime's entry point. It
// is compiled without the stack protector: it runs while the guard changes.
#include <windows.h>

#include "runtime/stack_guard.h"

#if defined(__SSP__) || defined(__SSP_STRONG__) || defined(__SSP_ALL__) || defined(__SSP_EXPLICIT__)
#error "dll_entry.cpp runs while the guard changes: compile it without the stack protector"
#endif

extern "C" {

// The C runtime's entry point of a DLL: its start-up, then DllMain.
BOOL WINAPI DllMainCRTStartup(HINSTANCE instance, DWORD reason, LPVOID reserved);

BOOL WINAPI KelDllEntry(HINSTANCE instance, DWORD reason, LPVOID reserved) {
    if (reason == DLL_PROCESS_ATTACH) kel::SeedStackGuard();
    return DllMainCRTStartup(instance, reason, reserved);
}

}  // extern "C"
