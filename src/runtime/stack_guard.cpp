// The stack protector's guard value and its failure routine: the DLL's
// own, so that it needs no runtime DLL of the compiler and loads nothing
// under the loader lock. The DLL's entry point (dll_entry.cpp) seeds it.
//
// The compiler (-fstack-protector-strong) puts the guard below the locals
// of every function that has an array or a local whose address is taken,
// and checks it before the function returns. This file is compiled without
// the stack protector, as is dll_entry.cpp: no function that checks the
// guard may be on the stack when it changes.
#include <windows.h>
#include <ntsecapi.h>

#if defined(_MSC_VER)
#include <intrin.h>
#endif

#include <cstdint>

#include "runtime/stack_guard.h"

#if defined(__SSP__) || defined(__SSP_STRONG__) || defined(__SSP_ALL__) || defined(__SSP_EXPLICIT__)
#error "stack_guard.cpp changes the guard: compile it without the stack protector"
#endif

extern "C" {

// A fixed value until the process attaches the DLL; the compiler's name.
uintptr_t __stack_chk_guard = 0x2F8B6C3Du;

// Called by a function whose guard was overwritten: the stack is no longer
// the program's, so nothing of it is trusted and the process ends at once,
// without exception handlers or unwinding, with the status Windows gives a
// stack buffer overrun. Windows 8 and later end it in the kernel ("fast
// fail", reported to Windows Error Reporting); Windows 7 has no fast fail
// and would treat the interrupt as an access violation that handlers could
// catch, so there the process terminates itself.
[[noreturn]] void __stack_chk_fail() {
    if (IsProcessorFeaturePresent(PF_FASTFAIL_AVAILABLE)) {
#if defined(_MSC_VER)
        __fastfail(FAST_FAIL_STACK_COOKIE_CHECK_FAILURE);
#else
        // __fastfail as the system's compilers emit it (mingw-w64 10 lacks
        // it): int 0x29 with the code in ecx.
        __asm__ __volatile__("int $0x29" : : "c"(FAST_FAIL_STACK_COOKIE_CHECK_FAILURE) : "memory");
#endif
    }
    TerminateProcess(GetCurrentProcess(), STATUS_STACK_BUFFER_OVERRUN);
    for (;;) {
    }
}

}  // extern "C"

namespace kel {

void SeedStackGuard() {
    uintptr_t value = 0;
    if (!RtlGenRandom(&value, sizeof value) || value == 0) {
        // No random source: what the process and the moment give.
        LARGE_INTEGER counter = {};
        QueryPerformanceCounter(&counter);
        value = __stack_chk_guard ^ static_cast<uintptr_t>(counter.QuadPart) ^
                (static_cast<uintptr_t>(GetCurrentProcessId()) << 16) ^ GetTickCount() ^
                reinterpret_cast<uintptr_t>(&value);
    }
    __stack_chk_guard = value;
}

}  // namespace kel
