// kelStartWithoutConsoleMsi: the package's command line run without a
// console window; its exit code is the action's result.
#include "runtime/action.h"
#include "runtime/session.h"
#include "system/run_and_wait.h"

using namespace kel;

KEL_ACTION(kelStartWithoutConsoleMsi) {
    char16_t command[kDataChars];
    GetDeferredData(install, command);
    // CreateProcessW may write into the command line, so it runs on a copy
    // and the log shows the line as the package gave it.
    char16_t running[kDataChars];
    StringCchCopyW(running, kDataChars, command);

    DWORD exitCode = 0;
    DWORD error = RunCommandAndWait(running, CREATE_NO_WINDOW, &exitCode);
    if (error != ERROR_SUCCESS) {
        LogLine(install, u"CreateProcess %s error %u", command, static_cast<uint32_t>(error));
        return error;
    }
    if (exitCode != 0) LogLine(install, u"%s returned %u", command, static_cast<uint32_t>(exitCode));
    return exitCode;
}
