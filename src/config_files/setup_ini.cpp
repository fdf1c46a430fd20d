// Setup.ini: kelCreateSetupIni writes the installation's choices,
// kelReadSetupIni brings them back in a later installation.
#include "config_files/setup_ini_keys.h"
#include "runtime/action.h"
#include "runtime/handles.h"
#include "runtime/session.h"
#include "runtime/wide.h"

using namespace kel;

namespace {

const BYTE kUtf16Mark[] = {0xFF, 0xFE};

// A file of only the mark makes the profile functions write UTF-16LE.
void CreateUnicodeFile(const char16_t* path) {
    FileHandle file(CreateFileW(W(path), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
                                FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) return;
    DWORD written = 0;
    WriteFile(file.Get(), kUtf16Mark, sizeof kUtf16Mark, &written, nullptr);
}

}  // namespace

KEL_ACTION(kelCreateSetupIni) {
    DeferredFields<kSplitCreateSetupIni> in;
    if (!in.Read(install)) return ERROR_INVALID_PARAMETER;

    char16_t path[kPathChars];
    StringCchPrintfW(path, kPathChars, kSetupIniFormat, in.field[0]);
    CreateUnicodeFile(path);
    for (const SetupIniKey& k : kSetupIniKeys) {
        WritePrivateProfileStringW(W(k.section), W(k.key), W(in.field[k.field]), W(path));
    }
    return ERROR_SUCCESS;
}
