#include "system/script_engine_rules.h"

#include "text/text.h"

namespace kel {

void VbscriptRegistrationCommand(const char16_t* systemFolder, char16_t* command, size_t cch) {
    StringCchPrintfW(command, cch, u"\"%s\\regsvr32.exe\" /s \"%s\\vbscript.dll\"", systemFolder, systemFolder);
}

bool RunsUnderWow64(const Wow64Answers& answers) {
    if (answers.hasIsWow64Process2 && answers.isWow64Process2Ok) {
        return answers.processMachine != kNativeProcessMachine;
    }
    return answers.hasIsWow64Process && answers.isWow64ProcessOk && answers.isWow64;
}

}  // namespace kel
