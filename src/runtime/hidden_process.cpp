#include "runtime/hidden_process.h"

#include "runtime/wide.h"

namespace kel {

DWORD StartHidden(char16_t* commandLine, KernelHandle& process, const char16_t* currentFolder) {
    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION info = {};
    if (!CreateProcessW(nullptr, W(commandLine), nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr,
                        currentFolder ? W(currentFolder) : nullptr, &startup, &info))
        return GetLastError();
    CloseHandle(info.hThread);
    process.Reset(info.hProcess);
    return ERROR_SUCCESS;
}

DWORD RunHiddenToEnd(char16_t* commandLine, DWORD* exitCode, const char16_t* currentFolder) {
    KernelHandle process;
    DWORD error = StartHidden(commandLine, process, currentFolder);
    if (error != ERROR_SUCCESS) return error;
    WaitForSingleObject(process.Get(), INFINITE);
    if (!GetExitCodeProcess(process.Get(), exitCode)) return GetLastError();
    return ERROR_SUCCESS;
}

}  // namespace kel
