#include "system/run_and_wait.h"

#include "runtime/handles.h"
#include "runtime/wide.h"

namespace kel {

DWORD RunCommandAndWait(char16_t* commandLine, DWORD creationFlags, DWORD* exitCode) {
    *exitCode = 0;
    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION started = {};
    if (!CreateProcessW(nullptr, W(commandLine), nullptr, nullptr, FALSE, creationFlags, nullptr, nullptr,
                        &startup, &started)) {
        return GetLastError();
    }
    KernelHandle process(started.hProcess);
    CloseHandle(started.hThread);
    WaitForSingleObject(process.Get(), INFINITE);
    DWORD code = 0;
    if (GetExitCodeProcess(process.Get(), &code)) *exitCode = code;
    return ERROR_SUCCESS;
}

}  // namespace kel
