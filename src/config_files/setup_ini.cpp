// Setup.ini: kelCreateSetupIni writes the installation's choices,
// kelReadSetupIni brings them back in a later installation.
#include "config_files/install_params.h"
#include "config_files/profile_values.h"
#include "config_files/setup_ini_keys.h"
#include "files/key_value.h"
#include "files/own_place.h"
#include "runtime/action.h"
#include "runtime/session.h"
#include "text/wide.h"

using namespace kel;

namespace {

constexpr SplitRule kSplitCreateSetupIni{u"kelCreateSetupIni", kDataChars, kSetupIniFieldCount};

const BYTE kUtf16Mark[] = {0xFF, 0xFE};
constexpr size_t kPortChars = 100;

}  // namespace

KEL_ACTION(kelCreateSetupIni) {
    DeferredFields<kSplitCreateSetupIni> in;
    if (!in.Read(install)) return ERROR_INVALID_PARAMETER;

    char16_t path[kPathChars];
    StringCchPrintfW(path, kPathChars, kSetupIniFormat, in.field[kSetupIniFolder]);
    // Every value is judged before the file is made anew: a refusal leaves it as it was.
    for (const SetupIniKey& k : kSetupIniKeys) {
        if (RefusesLineBreak(install, k.section, k.key, in.field[k.field], path)) return ERROR_INVALID_PARAMETER;
    }
    // Made anew as a file of the DLL's own holding only the mark, which makes
    // the profile functions write UTF-16LE: they write by name, so into
    // nothing that someone else made. Refused, the file the service program
    // reads is not written: no success. Not made, it is not written either.
    const DWORD made = CreateInPlace(path, kUtf16Mark, sizeof kUtf16Mark);
    if (made == kRefusedPlace) {
        LogLine(install, u"CreateFile '%s' refused", path);
        return kRefusedPlace;
    }
    if (made != ERROR_SUCCESS) return ERROR_SUCCESS;
    for (const SetupIniKey& k : kSetupIniKeys) {
        WritePrivateProfileStringW(W(k.section), W(k.key), W(in.field[k.field]), W(path));
    }
    return ERROR_SUCCESS;
}

KEL_ACTION(kelReadSetupIni) {
    char16_t folder[kPathChars], installed[kPathChars];
    GetProperty(install, u"Pellary_DIR", folder);
    GetProperty(install, u"Installed", installed);
    char16_t path[kPathChars];
    StringCchPrintfW(path, kPathChars, kSetupIniFormat, folder);

    // Every property is set, also to empty text: a missing file or key clears it.
    for (const SetupIniKey& k : kSetupIniKeys) {
        if (k.mirrorFolder && installed[0] != 0) continue;
        char16_t value[kPathChars] = {};
        GetPrivateProfileStringW(W(k.section), W(k.key), L"", W(value), kPathChars, W(path));
        SetProperty(install, k.property, value);
    }

    InstallParamsPath(folder, path);
    char16_t port[kPortChars];
    ReadKeyValue(u"ServerMgmtPort", path, u"", port, kPortChars);
    SetProperty(install, u"KEL_CONSOLE_PORT", port);
    ReadKeyValue(u"ServerMgmtSecurePort", path, u"", port, kPortChars);
    SetProperty(install, u"KEL_SECURE_CONSOLE_PORT", port);
    return ERROR_SUCCESS;
}
