// Setup.ini: kelCreateSetupIni writes the installation's choices,
// kelReadSetupIni brings them back in a later installation.
#include <iterator>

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

const uint8_t kUtf16Mark[] = {0xFF, 0xFE};
constexpr size_t kPortChars = 100;

}  // namespace

KEL_ACTION(kelCreateSetupIni) {
    DeferredFields<kSplitCreateSetupIni> in;
    if (!in.Read(install)) return ERROR_INVALID_PARAMETER;

    char16_t path[kPathChars];
    // Cut, the path would name another file: nothing is written.
    if (StringCchPrintfW(path, kPathChars, kSetupIniFormat, in.field[kSetupIniFolder]) != kSOk) {
        return RefuseCutPath(install, u"CreateFile '%s' error %u", path);
    }
    // Every value is judged before the file is made anew: a refusal leaves it as it was.
    ProfileWrite writes[std::size(kSetupIniKeys)];
    size_t count = 0;
    for (const SetupIniKey& k : kSetupIniKeys) {
        if (RefusesLineBreak(install, k.section, k.key, in.field[k.field], path)) return ERROR_INVALID_PARAMETER;
        writes[count++] = {k.section, k.key, in.field[k.field]};
    }
    // Made anew: the mark alone makes the keys UTF-16LE text; whatever the
    // file held before, the progress section included, is gone. Composed
    // whole and put in place at once as a file of the DLL's own.
    const ProfilePut put = PutProfileFile(path, kUtf16Mark, sizeof kUtf16Mark, writes, count);
    if (put.error == kRefusedPlace) {
        LogLine(install, u"CreateFile '%s' refused", path);
    } else if (put.error != ERROR_SUCCESS) {
        LogLine(install, u"CreateFile '%s' error %u", path, put.error);
    } else if (put.inPlace) {
        LogLine(install, u"CreateFile '%s' error %u, written in place", path, put.placeError);
    }
    return put.error;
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
