// kelStartWithoutConsoleMsi: the package's command line run without a
// console window; its exit code is the action's result.
#include "programs/process_host.h"
#include "programs/program_path.h"
#include "runtime/action.h"
#include "runtime/session.h"

using namespace kel;

KEL_ACTION(kelStartWithoutConsoleMsi) {
    char16_t command[kDataChars];
    // A line its buffer cut would run something the package never wrote.
    bool whole = GetDeferredData(install, command);
    QuotedCommandLine line(command);
    return RunProgram(install, ProgramLine(line.text).Cut(!whole));
}
