// kelCreateMirrorIniMsi: mirror.ini from the package's template, with the
// installation's proxy and folders in section "mirror".
#include "config_files/mirror_settings.h"
#include "config_files/profile_values.h"
#include "files/own_place.h"
#include "runtime/action.h"
#include "runtime/handles.h"
#include "runtime/session.h"
#include "text/wide.h"

using namespace kel;

namespace {
constexpr SplitRule kSplitCreateMirrorIni{u"kelCreateMirrorIniMsi", kDataChars, kMirrorFieldCount};
constexpr char16_t kMirrorSection[] = u"mirror";

// The bytes the keys are set in: the template's, or where it cannot be
// read, those of the file that is there (opened without following a link),
// or none. 0, kRefusedPlace, or the error of reading the file there.
DWORD ReadSource(const char16_t* templ, const char16_t* path, FileBytes& bytes) {
    // Read as a copy reads its source: no one may be writing it meanwhile.
    FileHandle from(CreateFileW(W(templ), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
    if (from && bytes.Read(from.Get()) == ERROR_SUCCESS) return ERROR_SUCCESS;
    FileHandle old;
    const DWORD error = OpenOwn(path, GENERIC_READ, kShareAll, FILE_ATTRIBUTE_NORMAL, old);
    if (error == ERROR_FILE_NOT_FOUND) return ERROR_SUCCESS;
    return error == ERROR_SUCCESS ? bytes.Read(old.Get()) : error;
}

}  // namespace

KEL_ACTION(kelCreateMirrorIniMsi) {
    DeferredFields<kSplitCreateMirrorIni> in;
    if (!in.Read(install)) return ERROR_INVALID_PARAMETER;

    const char16_t* templ = in.field[kMirrorTemplate];
    char16_t path[kPathChars];
    // Cut, the path would name another file: nothing is copied or written.
    if (StringCchPrintfW(path, kPathChars, u"%s\\mirror.ini", in.field[kMirrorFolder]) != kSOk) {
        return RefuseCutPath(install, u"CopyFile '%s' '%s' error %u", templ, path);
    }
    MirrorWrite planned[kMirrorMaxWrites];
    const size_t count = PlanMirrorWrites(in.field, planned);
    // Every value is judged before the template is read: a refusal leaves the file as it was.
    ProfileWrite writes[kMirrorMaxWrites];
    for (size_t k = 0; k < count; ++k) {
        if (RefusesLineBreak(install, kMirrorSection, planned[k].key, planned[k].value, path))
            return ERROR_INVALID_PARAMETER;
        writes[k] = {kMirrorSection, planned[k].key, planned[k].value};
    }
    // The template's copy with the keys set, composed whole and put in place
    // at once as a file of the DLL's own (without a template: the file that
    // was there, or an empty one, in which the keys are ANSI text).
    FileBytes source;
    DWORD error = ReadSource(templ, path, source);
    ProfilePut put;
    if (error == ERROR_SUCCESS) {
        put = PutProfileFile(path, source.Bytes(), source.Size(), writes, count);
        error = put.error;
    }
    if (error == kRefusedPlace) {
        LogLine(install, u"CopyFile '%s' '%s' refused", templ, path);
    } else if (error != ERROR_SUCCESS) {
        LogLine(install, u"CopyFile '%s' '%s' error %u", templ, path, error);
    } else if (put.inPlace) {
        LogLine(install, u"CopyFile '%s' '%s' error %u, written in place", templ, path, put.placeError);
    }
    return error;
}
