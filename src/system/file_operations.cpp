// kelCopyFile, kelMoveFile, kelDeleteFile: the single-file actions of the
// installation script, thin wrappers around the system's file functions.
#include "runtime/action.h"
#include "runtime/session.h"
#include "runtime/wide.h"
#include "system/file_operations_rules.h"

using namespace kel;

namespace {

// The deferred data of kelCopyFile and kelMoveFile: the file, then where it goes.
enum FileField : size_t { kFileSource, kFileTarget, kFileFieldCount };
constexpr SplitRule kSplitCopyFile{u"kelCopyFile", kDataChars, kFileFieldCount};
constexpr SplitRule kSplitMoveFile{u"kelMoveFile", kDataChars, kFileFieldCount};

// A path cut by its buffer names another file: the call is logged as it
// would have been made, with 206, and not made.
template <typename... A>
DWORD RefuseCutPath(MSIHANDLE install, const char16_t* format, const A&... paths) {
    LogLine(install, format, paths..., static_cast<unsigned>(ERROR_FILENAME_EXCED_RANGE));
    return ERROR_FILENAME_EXCED_RANGE;
}

}  // namespace

KEL_ACTION(kelCopyFile) {
    DeferredFields<kSplitCopyFile> in;
    if (!in.Read(install)) return ERROR_INVALID_PARAMETER;
    const char16_t* source = in.field[kFileSource];
    const char16_t* target = in.field[kFileTarget];
    if (in.FieldCut(kFileTarget)) return RefuseCutPath(install, u"CopyFile '%s' '%s' error %u", source, target);
    if (CopyFileW(W(source), W(target), FALSE)) return ERROR_SUCCESS;
    DWORD error = GetLastError();
    LogLine(install, u"CopyFile '%s' '%s' error %u", source, target, error);
    return error;
}

KEL_ACTION(kelMoveFile) {
    DeferredFields<kSplitMoveFile> in;
    if (!in.Read(install)) return ERROR_INVALID_PARAMETER;
    const char16_t* source = in.field[kFileSource];
    const char16_t* target = in.field[kFileTarget];
    if (in.FieldCut(kFileTarget)) return RefuseCutPath(install, u"MoveFile '%s' '%s' error %u", source, target);
    if (MoveFileExW(W(source), W(target), MOVEFILE_REPLACE_EXISTING | MOVEFILE_COPY_ALLOWED)) return ERROR_SUCCESS;
    DWORD error = GetLastError();
    LogLine(install, u"MoveFile '%s' '%s' error %u", source, target, error);
    return error;
}

KEL_ACTION(kelDeleteFile) {
    char16_t path[kDataChars];
    if (!GetDeferredData(install, path)) return RefuseCutPath(install, u"DeleteFile '%s' error %u", path);
    if (DeleteFileW(W(path))) return ERROR_SUCCESS;
    // A read-only file is deleted once its attributes are reset.
    if (SetFileAttributesW(W(path), FILE_ATTRIBUTE_NORMAL) && DeleteFileW(W(path))) return ERROR_SUCCESS;
    DWORD error = GetLastError();
    if (LogsDeleteFailure(error)) LogLine(install, u"DeleteFile '%s' error %u", path, error);
    return error;
}
