// kelFindMirrorMsi: where the mirror package comes from (a recent kept copy of the DLL's own,
// the download, or the installation media), published as properties and as
// the states of the features that bring the package and its digest file.
#include <aclapi.h>

#include "files/file_time.h"
#include "files/own_place.h"
#include "files/path_text.h"
#include "files/temp_folder.h"
#include "mirror/mirror_rules.h"
#include "runtime/action.h"
#include "runtime/handles.h"
#include "runtime/running_account.h"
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

// More access entries than a file of the DLL's own has: such a list is not weighed.
constexpr size_t kKeptCopyEntries = 64;

AccountKind AccountOf(PSID sid, const RunningAccount& running) {
    if (!sid || !IsValidSid(sid)) return AccountKind::Other;
    return KindOfAccount({static_cast<const uint8_t*>(sid), GetLengthSid(sid)},
                         {static_cast<const uint8_t*>(running.Sid()), running.Size()});
}

// The access entries of a list for the rule. Every entry's mask stands
// behind its header; its account is read where the entry has the plain
// layout (header, mask, account), and any other is someone else's.
bool ReadEntries(PACL list, const RunningAccount& running, KeptCopyAccess (&entries)[kKeptCopyEntries],
                 size_t& count) {
    count = 0;
    if (list->AceCount > kKeptCopyEntries) return false;
    for (DWORD i = 0; i < list->AceCount; ++i) {
        void* ace = nullptr;
        if (!GetAce(list, i, &ace)) return false;
        const auto* header = static_cast<const ACE_HEADER*>(ace);
        const auto* plain = static_cast<const ACCESS_ALLOWED_ACE*>(ace);
        const bool plainLayout = header->AceType == ACCESS_ALLOWED_ACE_TYPE ||
                                 header->AceType == ACCESS_DENIED_ACE_TYPE ||
                                 header->AceType == ACCESS_ALLOWED_CALLBACK_ACE_TYPE ||
                                 header->AceType == ACCESS_DENIED_CALLBACK_ACE_TYPE;
        const AccountKind account =
            plainLayout ? AccountOf(const_cast<DWORD*>(&plain->SidStart), running) : AccountKind::Other;
        entries[count++] = {header->AceType, account, plain->Mask};
    }
    return true;
}

// Whether the opened kept copy is the DLL's own (owner and access list by
// its handle); a refusal and a failed query are logged.
bool KeptCopyIsOwn(MSIHANDLE install, HANDLE file, const char16_t* keptCopy) {
    PSID owner = nullptr;
    PACL list = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    const DWORD error = GetSecurityInfo(file, SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION,
                                        &owner, nullptr, &list, nullptr, &descriptor);
    if (error != ERROR_SUCCESS) {
        LogLine(install, u"GetSecurityInfo %s error %u", keptCopy, error);
        return false;
    }
    const RunningAccount running;
    KeptCopyAccess entries[kKeptCopyEntries];
    size_t count = 0;
    const bool read = !list || ReadEntries(list, running, entries, count);
    const KeptCopySecurity security{AccountOf(owner, running), list != nullptr, entries, count};
    const bool own = read && IsKeptCopyOwn(security);
    LocalFree(descriptor);
    if (!own) LogLine(install, u"Kept copy %s refused", keptCopy);
    return own;
}

// The kept copy is taken when it is recent and the DLL's own. It is opened
// without following a link and judged by what was opened; one that is not
// the named place, or not the DLL's own, is logged and counts as missing.
bool KeptCopyIsUsable(MSIHANDLE install, const char16_t* keptCopy) {
    FileHandle file;
    const DWORD error = OpenOwn(keptCopy, READ_CONTROL, kShareAll, FILE_ATTRIBUTE_NORMAL, file);
    if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) return false;
    if (error == kRefusedPlace) {
        LogLine(install, u"Kept copy %s refused", keptCopy);
        return false;
    }
    if (error != ERROR_SUCCESS) {
        LogLine(install, u"CreateFile %s error %u", keptCopy, error);
        return false;
    }
    FILETIME lastWrite, now;
    if (!GetFileTime(file.Get(), nullptr, nullptr, &lastWrite)) return false;
    GetSystemTimeAsFileTime(&now);
    // An old copy is downloaded again anyway: nothing to judge or say.
    if (!IsKeptCopyRecent(FileTimeValue(now), FileTimeValue(lastWrite))) return false;
    return KeptCopyIsOwn(install, file.Get(), keptCopy);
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
        RefuseCutPath(install, u"DeleteFile %s error %u", path);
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
        char16_t temp[kPathChars];
        OwnTempFolder(temp);
        const bool whole = StringCchPrintfW(keptCopy, kPathChars, u"%s\\ulvKelMirror.exe", temp) == kSOk;
        // Without a temporary folder, or cut, the path names no kept copy of the DLL's.
        recent = temp[0] != 0 && whole && KeptCopyIsUsable(install, keptCopy);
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
