// kelCreateMirrorIniMsi: mirror.ini from the package's template, with the
// installation's proxy and folders in section "mirror".
#include "config_files/mirror_settings.h"
#include "config_files/profile_values.h"
#include "files/own_place.h"
#include "runtime/action.h"
#include "runtime/session.h"
#include "text/wide.h"

using namespace kel;

namespace {
constexpr SplitRule kSplitCreateMirrorIni{u"kelCreateMirrorIniMsi", kDataChars, kMirrorFieldCount};
constexpr char16_t kMirrorSection[] = u"mirror";
}  // namespace

KEL_ACTION(kelCreateMirrorIniMsi) {
    DeferredFields<kSplitCreateMirrorIni> in;
    if (!in.Read(install)) return ERROR_INVALID_PARAMETER;

    char16_t path[kPathChars];
    StringCchPrintfW(path, kPathChars, u"%s\\mirror.ini", in.field[kMirrorFolder]);
    MirrorWrite writes[kMirrorMaxWrites];
    size_t count = PlanMirrorWrites(in.field, writes);
    // Every value is judged before the template is copied: a refusal leaves the file as it was.
    for (size_t k = 0; k < count; ++k) {
        if (RefusesLineBreak(install, kMirrorSection, writes[k].key, writes[k].value, path))
            return ERROR_INVALID_PARAMETER;
    }
    // The profile functions write by name: only into a file the DLL has
    // just put there, the template's copy, or without a template the file
    // that was there renewed, or an empty one (in which they write ANSI
    // text, as into a missing file).
    DWORD placed = CopyIntoPlace(in.field[kMirrorTemplate], path);
    if (placed != ERROR_SUCCESS && placed != kRefusedPlace) placed = RenewInPlace(path);
    if (placed == ERROR_FILE_NOT_FOUND) placed = CreateInPlace(path, nullptr, 0);
    if (placed == kRefusedPlace) {
        LogLine(install, u"CopyFile '%s' '%s' refused", in.field[kMirrorTemplate], path);
        return kRefusedPlace;
    }
    // Not examined further: a file that cannot be made is not written.
    if (placed != ERROR_SUCCESS) return ERROR_SUCCESS;

    for (size_t k = 0; k < count; ++k) {
        WritePrivateProfileStringW(W(kMirrorSection), W(writes[k].key), W(writes[k].value), W(path));
    }
    return ERROR_SUCCESS;
}
