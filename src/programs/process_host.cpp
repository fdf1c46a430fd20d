#include "programs/process_host.h"

#include "files/path_text.h"
#include "runtime/session.h"
#include "text/wide.h"

namespace kel {

uint32_t SystemProgram::Start(char16_t* line, uint32_t creationFlags, ProgramWindow window, const char16_t* folder) {
    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    // A windowed program's first ShowWindow(SW_SHOWDEFAULT) takes this; CREATE_NO_WINDOW covers only consoles.
    if (window == ProgramWindow::Hidden) {
        startup.dwFlags = STARTF_USESHOWWINDOW;
        startup.wShowWindow = SW_HIDE;
    }
    PROCESS_INFORMATION info = {};
    if (!CreateProcessW(nullptr, W(line), nullptr, nullptr, FALSE, creationFlags, nullptr, folder ? W(folder) : nullptr,
                        &startup, &info))
        return GetLastError();
    CloseHandle(info.hThread);
    process_.Reset(info.hProcess);
    return ERROR_SUCCESS;
}

void SystemProgram::Wait() { WaitForSingleObject(process_.Get(), INFINITE); }

bool SystemProgram::ExitCode(uint32_t* code) {
    DWORD exitCode = 0;
    if (!GetExitCodeProcess(process_.Get(), &exitCode)) {
        *code = GetLastError();
        return false;
    }
    *code = exitCode;
    return true;
}

void SystemProgram::Log(const char16_t* text) { LogText(install_, text); }

bool AcceptsFullPath(MSIHANDLE install, const char16_t* property, const char16_t* path) {
    if (IsFullFilePath(View(path))) return true;
    LogLine(install, u"%s '%s' refused: not a full path", property, path);
    return false;
}

DWORD RunProgram(MSIHANDLE install, const ProgramLine& line, ExitCodeMapping map) {
    SystemProgram host(install);
    ProgramRun run(host, line);
    return run.Run(map);
}

}  // namespace kel
