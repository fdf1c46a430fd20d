// The DLL's stack guard at work, in kel_guarded.dll (tests/fixtures/
// stack_guard), which is built with KelUtil.dll's flags, guard, failure
// routine and entry point: an overrun ends the process at once with the
// stack-overrun status, and each process gets its own random guard.
#include <cstdio>

#include "support/wine_test.h"

using namespace kelt;

namespace {

// kel_guard_host.exe with one argument: guard, fits or overrun.
ProgramResult RunHost(const std::wstring& argument) { return RunProgram(BinPath(L"kel_guard_host.exe"), argument); }

TEST(StackGuard, AnOverrunEndsTheProcessAtOnceWithTheStackOverrunStatus) {
    // The same call with a text that fits returns, so the status below is the guard's.
    EXPECT_EQ(RunHost(L"fits").exitCode, 0u);
    // Windows 8 and later end the process by fast fail (int 0x29), Windows 7
    // by TerminateProcess; both with STATUS_STACK_BUFFER_OVERRUN. Wine 8
    // reports the processor's fast fail as available and raises the same
    // status, which ends the process as Windows does. The host's own exit
    // code after a returning copy would be 4.
    ProgramResult overrun = RunHost(L"overrun");
    EXPECT_EQ(overrun.exitCode, static_cast<DWORD>(STATUS_STACK_BUFFER_OVERRUN)) << std::hex << overrun.exitCode;
    EXPECT_EQ(overrun.output, "");
}

TEST(StackGuard, EachProcessHasItsOwnRandomGuard) {
    // The value the guard has before the entry point seeds it (stack_guard.cpp).
    const unsigned long kUnseeded = 0x2F8B6C3Dul;
    unsigned long first = 0, second = 0;
    ProgramResult a = RunHost(L"guard");
    ProgramResult b = RunHost(L"guard");
    ASSERT_EQ(a.exitCode, 0u);
    ASSERT_EQ(b.exitCode, 0u);
    ASSERT_EQ(std::sscanf(a.output.c_str(), "%lx", &first), 1) << a.output;
    ASSERT_EQ(std::sscanf(b.output.c_str(), "%lx", &second), 1) << b.output;
    EXPECT_NE(first, kUnseeded);
    EXPECT_NE(second, kUnseeded);
    // Two draws of 32 random bits agree once in 4 billion runs.
    EXPECT_NE(first, second);
}

}  // namespace
