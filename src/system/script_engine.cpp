// kelRegisterVBSMsi: the engine registered again and the user's own class
// key removed, on the 32-bit and, on 64-bit Windows, the 64-bit side.
#include "system/script_engine.h"

#include <shlwapi.h>

#include "programs/process_host.h"
#include "runtime/action.h"
#include "runtime/handles.h"
#include "runtime/session.h"
#include "system/script_engine_rules.h"
#include "text/wide.h"

namespace kel {

namespace {

// Looked up at run time: older systems lack them.
using IsWow64ProcessFn = BOOL(WINAPI*)(HANDLE process, PBOOL wow64);
using IsWow64Process2Fn = BOOL(WINAPI*)(HANDLE process, USHORT* processMachine, USHORT* nativeMachine);
using DisableRedirectionFn = BOOL(WINAPI*)(PVOID* previous);
using RevertRedirectionFn = BOOL(WINAPI*)(PVOID previous);

template <typename F>
F Lookup(HMODULE module, const char* name) {
    return reinterpret_cast<F>(reinterpret_cast<void*>(GetProcAddress(module, name)));
}

// Switches the calling thread's file-system redirection off for a scope
// and puts the kept previous state back at its end.
class RedirectionOff {
public:
    explicit RedirectionOff(HMODULE kernel32)
        : disable_(Lookup<DisableRedirectionFn>(kernel32, "Wow64DisableWow64FsRedirection")),
          revert_(Lookup<RevertRedirectionFn>(kernel32, "Wow64RevertWow64FsRedirection")) {
        if (disable_ && revert_) off_ = disable_(&previous_) != FALSE;
    }
    ~RedirectionOff() {
        if (off_) revert_(previous_);
    }
    RedirectionOff(const RedirectionOff&) = delete;
    RedirectionOff& operator=(const RedirectionOff&) = delete;
    // The function exists: the native side can be reached.
    bool Available() const { return disable_ && revert_; }

private:
    DisableRedirectionFn disable_;
    RevertRedirectionFn revert_;
    PVOID previous_ = nullptr;
    bool off_ = false;
};

}  // namespace

const char16_t* ScriptSideLabel(ScriptSide side) { return side == ScriptSide::Native ? u"64bit" : u"32bit"; }

DWORD RegisterVbscript(ScriptSide side, MSIHANDLE install) {
    const char16_t* label = ScriptSideLabel(side);
    wchar_t system[kPathChars];
    UINT length = GetSystemDirectoryW(system, kPathChars);
    if (length == 0 || length >= kPathChars) {
        DWORD error = length == 0 ? GetLastError() : ERROR_INSUFFICIENT_BUFFER;
        LogLine(install, u"GetSystemDirectory (%s) error %u", label, static_cast<uint32_t>(error));
        return error;
    }

    char16_t command[kPathChars];
    VbscriptRegistrationCommand(U(system), command, kPathChars);
    return RunProgram(install, ProgramLine(command).Flags(kNoCreationFlags).Label(label));
}

LSTATUS DeleteUserVbscriptClass(ScriptSide side) {
    REGSAM access = KEY_ALL_ACCESS;
    if (side == ScriptSide::Native) access |= KEY_WOW64_64KEY;
    RegKey classes;
    LSTATUS status = RegOpenKeyExW(HKEY_CURRENT_USER, W(kUserClassesClsidKey), 0, access, classes.Out());
    if (status != ERROR_SUCCESS) return status;
    return SHDeleteKeyW(classes.Get(), W(kVbscriptClassId));
}

bool ProcessRunsUnderWow64() {
    HMODULE kernel32 = GetModuleHandleW(L"Kernel32.dll");
    if (!kernel32) return false;
    Wow64Answers answers = {};
    if (auto isWow64Process2 = Lookup<IsWow64Process2Fn>(kernel32, "IsWow64Process2")) {
        answers.hasIsWow64Process2 = true;
        USHORT processMachine = 0, nativeMachine = 0;
        answers.isWow64Process2Ok = isWow64Process2(GetCurrentProcess(), &processMachine, &nativeMachine) != FALSE;
        answers.processMachine = processMachine;
    }
    if (auto isWow64Process = Lookup<IsWow64ProcessFn>(kernel32, "IsWow64Process")) {
        answers.hasIsWow64Process = true;
        BOOL wow64 = FALSE;
        answers.isWow64ProcessOk = isWow64Process(GetCurrentProcess(), &wow64) != FALSE;
        answers.isWow64 = wow64 != FALSE;
    }
    return RunsUnderWow64(answers);
}

}  // namespace kel

using namespace kel;

KEL_ACTION(kelRegisterVBSMsi) {
    RegisterVbscript(ScriptSide::Own, install);
    DeleteUserVbscriptClass(ScriptSide::Own);

    HMODULE kernel32 = GetModuleHandleW(L"Kernel32.dll");
    if (!kernel32 || !ProcessRunsUnderWow64()) return ERROR_SUCCESS;

    RedirectionOff redirection(kernel32);
    if (redirection.Available()) {
        // With redirection off the system folder is the native 64-bit one.
        RegisterVbscript(ScriptSide::Native, install);
        DeleteUserVbscriptClass(ScriptSide::Native);
    }
    return ERROR_SUCCESS;
}
