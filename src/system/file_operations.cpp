// kelCopyFile, kelMoveFile, kelDeleteFile: the single-file actions of the
// installation script, thin wrappers around the system's file functions.
#include "files/own_place.h"
#include "runtime/action.h"
#include "runtime/session.h"
#include "system/file_operations_rules.h"
#include "text/wide.h"

using namespace kel;

namespace {

// The deferred data of kelCopyFile and kelMoveFile: the file, then where it goes.
enum FileField : size_t { kFileSource, kFileTarget, kFileFieldCount };
constexpr SplitRule kSplitCopyFile{u"kelCopyFile", kDataChars, kFileFieldCount};
constexpr SplitRule kSplitMoveFile{u"kelMoveFile", kDataChars, kFileFieldCount};

// Copy and move: the file goes where the data says, replacing what is
// there unless that is a link or elsewhere (refused by refusedFormat); a
// failure is logged by the format with both paths and the error.
template <const SplitRule& Rule>
UINT TransferFile(MSIHANDLE install, DWORD (*transfer)(const char16_t*, const char16_t*), const char16_t* logFormat,
                  const char16_t* refusedFormat) {
    DeferredFields<Rule> in;
    if (!in.Read(install)) return ERROR_INVALID_PARAMETER;
    const char16_t* source = in.field[kFileSource];
    const char16_t* target = in.field[kFileTarget];
    if (in.FieldCut(kFileTarget)) return RefuseCutPath(install, logFormat, source, target);
    const DWORD error = transfer(source, target);
    if (error == kRefusedPlace) {
        LogLine(install, refusedFormat, source, target);
    } else if (error != ERROR_SUCCESS) {
        LogLine(install, logFormat, source, target, error);
    }
    return error;
}

}  // namespace

KEL_ACTION(kelCopyFile) {
    return TransferFile<kSplitCopyFile>(install, CopyIntoPlace, u"CopyFile '%s' '%s' error %u",
                                        u"CopyFile '%s' '%s' refused");
}

KEL_ACTION(kelMoveFile) {
    return TransferFile<kSplitMoveFile>(install, MoveIntoPlace, u"MoveFile '%s' '%s' error %u",
                                        u"MoveFile '%s' '%s' refused");
}

KEL_ACTION(kelDeleteFile) {
    char16_t path[kDataChars];
    if (!GetDeferredData(install, path)) return RefuseCutPath(install, u"DeleteFile '%s' error %u", path);
    // A read-only file goes too, its hard links keeping their attributes.
    const DWORD error = DeleteOwnFile(path, true);
    if (error == ERROR_SUCCESS) return ERROR_SUCCESS;
    if (error == kRefusedPlace) {
        LogLine(install, u"DeleteFile '%s' refused", path);
        return error;
    }
    if (LogsDeleteFailure(error)) LogLine(install, u"DeleteFile '%s' error %u", path, error);
    return error;
}
