// The desktop shortcut: a prepared shortcut file copied onto the shared
// desktop and deleted from it, and old ones of a name cleared away.
#include <shlobj.h>

#include "files/own_place.h"
#include "runtime/action.h"
#include "runtime/session.h"
#include "system/shortcut_paths.h"
#include "text/wide.h"

using namespace kel;

namespace {

// The deferred data of kelCreateShortcutMsi: the folder of the prepared
// shortcut, then its file name. It reports under the name of its predecessor.
enum ShortcutField : size_t { kShortcutFolder, kShortcutName, kShortcutFieldCount };
constexpr SplitRule kSplitCreateShortcut{u"kelCreateDesktopShortcutMsi", kDataChars, kShortcutFieldCount};

// The path of name on a desktop folder; false (and logged) when the
// system cannot name the folder, so that nothing is looked for in the
// root of the current drive instead.
bool DesktopPath(MSIHANDLE install, int csidl, const char16_t* name, char16_t (&path)[kPathChars]) {
    wchar_t desktop[kPathChars] = L"";
    if (!SHGetSpecialFolderPathW(nullptr, desktop, csidl, TRUE)) {
        LogLine(install, u"SHGetSpecialFolderPath 0x%X error %u", static_cast<uint32_t>(csidl),
                static_cast<uint32_t>(GetLastError()));
        return false;
    }
    desktop[kPathChars - 1] = 0;
    ShortcutPath(path, kPathChars, U(desktop), name);
    return true;
}

// A name that would lead out of the desktop folder (or name it) is
// refused, logged, before any path is built from it.
bool RefusesName(MSIHANDLE install, const char16_t* name) {
    if (IsPlainFileName(View(name))) return false;
    LogLine(install, u"Shortcut name '%s' refused", name);
    return true;
}

// Deletes name from one desktop: 0 or the error, logged unless the
// shortcut was simply not there.
DWORD DeleteFromDesktop(MSIHANDLE install, int csidl, const char16_t* name) {
    char16_t path[kPathChars];
    if (!DesktopPath(install, csidl, name, path)) return ERROR_PATH_NOT_FOUND;
    // A read-only shortcut stays: its attributes are not changed.
    DWORD error = DeleteOwnFile(path, false);
    if (error == kRefusedPlace) {
        LogLine(install, u"DeleteFile '%s' refused", path);
        return error;
    }
    if (error != ERROR_SUCCESS && error != ERROR_FILE_NOT_FOUND) {
        LogLine(install, u"DeleteFile '%s' error %u", path, static_cast<uint32_t>(error));
    }
    return error;
}

}  // namespace

KEL_ACTION(kelCreateShortcutMsi) {
    DeferredFields<kSplitCreateShortcut> in;
    if (!in.Read(install)) return ERROR_INVALID_PARAMETER;
    const char16_t* folder = in.field[kShortcutFolder];
    const char16_t* name = in.field[kShortcutName];
    if (RefusesName(install, name)) return ERROR_INVALID_NAME;

    char16_t source[kPathChars], target[kPathChars];
    ShortcutPath(source, kPathChars, folder, name);
    if (!DesktopPath(install, CSIDL_COMMON_DESKTOPDIRECTORY, name, target)) return ERROR_PATH_NOT_FOUND;
    const DWORD error = CopyIntoPlace(source, target);
    if (error == kRefusedPlace) {
        LogLine(install, u"CopyFile '%s' '%s' refused", source, target);
    } else if (error != ERROR_SUCCESS) {
        LogLine(install, u"CopyFile '%s' '%s' error %u", source, target, static_cast<uint32_t>(error));
    }
    return error;
}

KEL_ACTION(kelDeleteShortcutMsi) {
    char16_t name[kDataChars];
    GetDeferredData(install, name);
    if (RefusesName(install, name)) return ERROR_INVALID_NAME;
    return DeleteFromDesktop(install, CSIDL_COMMON_DESKTOPDIRECTORY, name);
}

KEL_ACTION(kelRemoveOldShortcutsMsi) {
    char16_t name[kDataChars];
    GetDeferredData(install, name);
    if (RefusesName(install, name)) return ERROR_INVALID_NAME;
    DeleteFromDesktop(install, CSIDL_DESKTOPDIRECTORY, name);
    DeleteFromDesktop(install, CSIDL_COMMON_DESKTOPDIRECTORY, name);
    return ERROR_SUCCESS;
}
