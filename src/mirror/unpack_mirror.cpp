// kelUnpackMirrorMsi: checks a downloaded mirror package against its digest
// file or brings the kept copy into place, runs the package to unpack
// itself into the mirror folder, and keeps or removes it afterwards. A
// mirror that cannot be prepared never fails the installation.

#include <cstring>

#include "codec/digest_file.h"
#include "codec/md5.h"
#include "files/own_place.h"
#include "mirror/delete_folder_tree.h"
#include "mirror/mirror_rules.h"
#include "programs/process_host.h"
#include "runtime/action.h"
#include "runtime/handles.h"
#include "runtime/session.h"
#include "text/wide.h"

using namespace kel;

namespace {

// The deferred data of kelUnpackMirrorMsi.
enum UnpackField : size_t {
    kUnpackPackage, kUnpackDigestFile, kUnpackKeptCopy, kUnpackSource, kUnpackTarget, kUnpackFieldCount
};
constexpr SplitRule kSplitUnpackMirror{u"kelUnpackMirrorMsi", 1040, kUnpackFieldCount};

struct UnpackInput {
    const char16_t* package;
    const char16_t* digestFile;
    const char16_t* keptCopy;
    UnpackSource source;
    const char16_t* target;
};

// Reads the expected digest; returns 0 or the error, each failure logged.
DWORD ReadDigestFile(MSIHANDLE install, const char16_t* path, uint8_t* digest) {
    FileHandle file(CreateFileW(W(path), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) {
        DWORD error = GetLastError();
        LogLine(install, u"CreateFile %s error %u", path, error);
        return error;
    }
    uint8_t bytes[kDigestFileBytes];
    DWORD got = 0;
    if (!ReadFile(file.Get(), bytes, sizeof bytes, &got, nullptr)) {
        DWORD error = GetLastError();
        LogLine(install, u"ReadFile %s error %u", path, error);
        return error;
    }
    if (!ParseDigestFile(bytes, got, digest)) {
        LogLine(install, u"Invalid file %s", path);
        return ERROR_INVALID_DATA;
    }
    return ERROR_SUCCESS;
}

bool VerifyDownload(MSIHANDLE install, const UnpackInput& in) {
    uint8_t actual[kDigestBytes];
    DWORD status = mdaGenerateFromName(in.package, actual);
    if (status != ERROR_SUCCESS) {
        LogLine(install, u"mdaGenerateFromName %s error %u", in.package, status);
        return false;
    }
    uint8_t expected[kDigestBytes];
    if (ReadDigestFile(install, in.digestFile, expected) != ERROR_SUCCESS) return false;
    if (std::memcmp(actual, expected, kDigestBytes) != 0) {
        LogLine(install, u"MD5 check of %s failed", in.package);
        return false;
    }
    return true;
}

// Brings a file into place by transfer (MoveIntoPlace or CopyIntoPlace);
// a refusal (a link or a place elsewhere) or a failure is logged in the
// call's own words.
bool Transfer(MSIHANDLE install, DWORD (*transfer)(const char16_t*, const char16_t*), const char16_t* errorFormat,
              const char16_t* refusedFormat, const char16_t* source, const char16_t* target) {
    const DWORD error = transfer(source, target);
    if (error == kRefusedPlace) {
        LogLine(install, refusedFormat, source, target);
    } else if (error != ERROR_SUCCESS) {
        LogLine(install, errorFormat, source, target, error);
    }
    return error == ERROR_SUCCESS;
}

bool MoveLogged(MSIHANDLE install, const char16_t* source, const char16_t* target) {
    return Transfer(install, MoveIntoPlace, u"MoveFileEx %s, %s error %u", u"MoveFileEx %s, %s refused", source,
                    target);
}

bool Prepare(MSIHANDLE install, const UnpackInput& in, bool sameDrive) {
    switch (PlanPreparation(in.source, sameDrive)) {
        case UnpackPreparation::VerifyDigest: return VerifyDownload(install, in);
        case UnpackPreparation::MoveKeptCopy: return MoveLogged(install, in.keptCopy, in.package);
        case UnpackPreparation::CopyKeptCopy:
            return Transfer(install, CopyIntoPlace, u"CopyFile %s, %s error %u", u"CopyFile %s, %s refused",
                            in.keptCopy, in.package);
        case UnpackPreparation::None: break;
    }
    return true;
}

// Runs the package without a window and waits for it; true on exit code 0.
bool RunPackage(MSIHANDLE install, const UnpackInput& in) {
    char16_t line[kUnpackCommandChars];
    // A cut line would name another program or folder: it is not run.
    bool whole = BuildUnpackCommandLine(in.package, in.target, line, kUnpackCommandChars);
    return RunProgram(install, ProgramLine(line).Cut(!whole)) == ERROR_SUCCESS;
}

void DeleteLogged(MSIHANDLE install, const char16_t* path) {
    const DWORD error = DeleteOwnFile(path, false);
    if (error == kRefusedPlace) {
        LogLine(install, u"DeleteFile %s refused", path);
    } else if (error != ERROR_SUCCESS) {
        LogLine(install, u"DeleteFile %s error %u", path, error);
    }
}

}  // namespace

KEL_ACTION(kelUnpackMirrorMsi) {
    DeferredFields<kSplitUnpackMirror> fields;
    // Unlike the other splitting actions this one never fails the installation.
    if (!fields.Read(install)) return ERROR_SUCCESS;
    // Cut by the buffer, the target would name another folder: nothing is touched.
    if (fields.FieldCut(kUnpackTarget)) {
        RefuseCutFolder(install, fields.field[kUnpackTarget]);
        return ERROR_SUCCESS;
    }
    // The package is a program the action starts, moves and deletes: named by a full path
    // only, or a planted one in the current folder would be run.
    if (!AcceptsFullPath(install, u"MIRROR_RUN", fields.field[kUnpackPackage])) return ERROR_SUCCESS;
    const UnpackInput in{fields.field[kUnpackPackage], fields.field[kUnpackDigestFile], fields.field[kUnpackKeptCopy],
                         ParseUnpackSource(View(fields.field[kUnpackSource])), fields.field[kUnpackTarget]};
    const bool sameDrive = SameDrive(in.package, in.keptCopy);

    bool unpacked = Prepare(install, in, sameDrive);
    // A target the removal refuses (a root, a link, a place below a link) is no place to unpack to either.
    if (unpacked) unpacked = DeleteFolderTree(install, in.target, false, nullptr, 0);
    if (unpacked) unpacked = RunPackage(install, in);

    const AfterUnpack after = PlanAfterUnpack(in.source, sameDrive, unpacked);
    if (after.moveToKeptCopy) MoveLogged(install, in.package, in.keptCopy);
    if (after.deletePackage) DeleteLogged(install, in.package);
    if (after.deleteDigest) DeleteLogged(install, in.digestFile);
    return ERROR_SUCCESS;
}
