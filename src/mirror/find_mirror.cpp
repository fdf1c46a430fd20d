// kelFindMirrorMsi: where the mirror package comes from (a recent kept copy,
// the download, or the installation media), published as properties and as
// the states of the features that bring the package and its digest file.
#include "files/file_time.h"
#include "files/own_place.h"
#include "files/path_text.h"
#include "mirror/mirror_rules.h"
#include "runtime/action.h"
#include "runtime/handles.h"
#include "runtime/session.h"
#include "text/wide.h"

using namespace kel;

namespace {

constexpr wchar_t kMirrorQuery[] =
    L"SELECT Location, TargetName, SetupFileUrl FROM AI_PreRequisite WHERE PrereqKey = 'Mirror'";
constexpr UINT kFieldLocation = 1;
constexpr UINT kFieldTargetName = 2;
constexpr UINT kFieldSetupFileUrl = 3;

void RecordText(MSIHANDLE record, UINT field, char16_t (&text)[kPathChars]) {
    text[0] = 0;
    DWORD count = kPathChars;
    // A longer value arrives cut to the buffer.
    MsiRecordGetStringW(record, field, W(text), &count);
    text[kPathChars - 1] = 0;
}

// The first prerequisite row of the mirror: its location and the package's
// file name. Failures are logged and leave location 0 and the name as found.
void ReadMirrorRow(MSIHANDLE install, int& location, char16_t (&name)[kPathChars]) {
    MsiHandle database(MsiGetActiveDatabase(install));
    if (!database) {
        LogLine(install, u"MsiGetActiveDatabase error");
        return;
    }
    MsiHandle view;
    UINT result = MsiDatabaseOpenViewW(database.Get(), kMirrorQuery, view.Out());
    if (result != ERROR_SUCCESS) {
        LogLine(install, u"MsiDatabaseOpenView error %u", result);
        return;
    }
    result = MsiViewExecute(view.Get(), 0);
    if (result != ERROR_SUCCESS) {
        LogLine(install, u"MsiViewExecute error %u", result);
        return;
    }
    MsiHandle record;
    result = MsiViewFetch(view.Get(), record.Out());
    if (result != ERROR_SUCCESS) {
        LogLine(install, u"MsiViewFetch error %u", result);
        return;
    }
    int value = MsiRecordGetInteger(record.Get(), kFieldLocation);
    if (value == static_cast<int>(MSI_NULL_INTEGER)) {
        LogLine(install, u"MsiRecordGetInteger error");
        value = 0;
    }
    location = value;
    char16_t targetName[kPathChars], setupFileUrl[kPathChars] = {};
    RecordText(record.Get(), kFieldTargetName, targetName);
    if (targetName[0] == 0) RecordText(record.Get(), kFieldSetupFileUrl, setupFileUrl);
    MirrorFileName(targetName, setupFileUrl, name, kPathChars);
    MsiViewClose(view.Get());
}

bool KeptCopyIsRecent(const char16_t* keptCopy) {
    WIN32_FIND_DATAW found;
    FindHandle find(FindFirstFileW(W(keptCopy), &found));
    if (!find) return false;
    FILETIME now;
    GetSystemTimeAsFileTime(&now);
    return IsKeptCopyRecent(FileTimeValue(now), FileTimeValue(found.ftLastWriteTime));
}

// "AI_DOWNLOAD_DIR" with the property references in it resolved.
void DownloadFolder(MSIHANDLE install, char16_t (&folder)[kPathChars]) {
    char16_t raw[kPathChars];
    GetProperty(install, u"AI_DOWNLOAD_DIR", raw);
    folder[0] = 0;
    MsiHandle record(MsiCreateRecord(0));
    if (!record) return;
    MsiRecordSetStringW(record.Get(), 0, W(raw));
    DWORD count = kPathChars;
    MsiFormatRecordW(install, record.Get(), W(folder), &count);
    folder[kPathChars - 1] = 0;
}

// Clears the way for a file that the installer brings. Only at a path below
// a root (an empty folder would make "\<name>" at the current drive's root)
// that was not cut to name another file.
void ClearFilePath(MSIHANDLE install, const char16_t* path, bool whole) {
    if (!whole) {
        LogLine(install, u"DeleteFile %s error %u", path, static_cast<unsigned>(ERROR_FILENAME_EXCED_RANGE));
        return;
    }
    if (JudgePathBelowRoot(View(path)) != PathVerdict::Allowed) return;
    if (DeleteOwnFile(path, false) == kRefusedPlace) LogLine(install, u"DeleteFile %s refused", path);
}

void SetFeature(MSIHANDLE install, const wchar_t* feature, bool local) {
    MsiSetFeatureStateW(install, feature, local ? INSTALLSTATE_LOCAL : INSTALLSTATE_ABSENT);
}

}  // namespace

KEL_ACTION(kelFindMirrorMsi) {
    int location = 0;
    char16_t name[kPathChars] = {};
    ReadMirrorRow(install, location, name);

    char16_t keptCopy[kPathChars] = {};
    bool recent = false;
    if (LooksForKeptCopy(location)) {
        char16_t temp[kPathChars] = {};
        GetTempPathW(kPathChars, W(temp));
        RemoveTrailingBackslash(temp);
        StringCchPrintfW(keptCopy, kPathChars, u"%s\\ulvKelMirror.exe", temp);
        recent = KeptCopyIsRecent(keptCopy);
    }
    const MirrorPlan plan = PlanMirrorSource(location, recent);

    char16_t folder[kPathChars];
    if (plan.inDownloadFolder) {
        DownloadFolder(install, folder);
    } else {
        GetProperty(install, u"SourceDir", folder);
    }
    RemoveTrailingBackslash(folder);
    char16_t package[kPathChars];
    const bool packageWhole = StringCchPrintfW(package, kPathChars, u"%s\\%s", folder, name) == kSOk;
    ClearFilePath(install, package, packageWhole);
    SetProperty(install, u"MIRROR_RUN", package);
    SetProperty(install, u"MIRROR_TEMP", plan.keptCopyPublished ? keptCopy : u"");
    SetProperty(install, u"MIRROR_SOURCE", plan.sourceWord);
    SetFeature(install, L"Mirror", plan.mirrorFeatureLocal);
    SetFeature(install, L"MirrorHash", plan.hashFeatureLocal);
    if (plan.hashPublished) {
        char16_t digestFile[kPathChars];
        const bool digestWhole = StringCchPrintfW(digestFile, kPathChars, u"%s.md5", package) == kSOk;
        SetProperty(install, u"MIRROR_HASH", digestFile);
        ClearFilePath(install, digestFile, packageWhole && digestWhole);
    }
    return ERROR_SUCCESS;
}
