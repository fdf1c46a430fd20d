// What the script-engine registration runs and when it runs it twice.
#pragma once

#include <cstddef>
#include <cstdint>

#include "runtime/windows_values.h"

namespace kel {

// The per-user registration of the VBScript engine's class.
constexpr char16_t kUserClassesClsidKey[] = u"SOFTWARE\\Classes\\CLSID";
constexpr char16_t kVbscriptClassId[] = u"{B54F3741-5B07-11CF-A4B0-00AA004A55E8}";

// The registration command for the engine in systemFolder: the tool and
// the library, both quoted, with the silent switch; cut to cch - 1.
void VbscriptRegistrationCommand(const char16_t* systemFolder, char16_t* command, size_t cch);

// What the system said about the running process.
struct Wow64Answers {
    bool hasIsWow64Process2;  // the function exists
    bool isWow64Process2Ok;   // ... and its call succeeded
    uint16_t processMachine;  // its answer: 0 when the process is not emulated
    bool hasIsWow64Process;
    bool isWow64ProcessOk;
    bool isWow64;
};

// True when the process runs in the 32-bit emulation of a 64-bit Windows.
// IsWow64Process2 decides where it answers, since IsWow64Process reports
// false for a 32-bit process on 64-bit ARM Windows; IsWow64Process
// otherwise; no answer means no.
bool RunsUnderWow64(const Wow64Answers& answers);

}  // namespace kel
