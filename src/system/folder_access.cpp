// GrantFolderAccess and kelSetPermissionsMsi.
#include "system/folder_access.h"

#include "files/own_place.h"
#include "files/path_text.h"
#include "runtime/action.h"
#include "runtime/handles.h"
#include "runtime/session.h"
#include "text/wide.h"

namespace kel {

DWORD PrepareGrant(const char16_t* account, uint32_t mask, PreparedGrant& grant) {
    ZeroMemory(&grant, sizeof grant);
    GrantEntry plan = PlanGrantEntry(View(account), mask);
    EXPLICIT_ACCESS_W& entry = grant.entry;
    entry.grfAccessPermissions = plan.mask;
    entry.grfAccessMode = static_cast<ACCESS_MODE>(plan.mode);
    entry.grfInheritance = plan.inheritance;
    entry.Trustee.pMultipleTrustee = nullptr;
    entry.Trustee.MultipleTrusteeOperation = NO_MULTIPLE_TRUSTEE;
    entry.Trustee.TrusteeForm = static_cast<TRUSTEE_FORM>(plan.trusteeForm);
    entry.Trustee.TrusteeType = static_cast<TRUSTEE_TYPE>(plan.trusteeType);
    if (plan.trusteeForm == kTrusteeIsSid) {
        DWORD size = sizeof grant.sid;
        if (!CreateWellKnownSid(static_cast<WELL_KNOWN_SID_TYPE>(plan.wellKnownSid), nullptr, grant.sid, &size)) {
            return GetLastError();
        }
        entry.Trustee.ptstrName = reinterpret_cast<LPWSTR>(grant.sid);
    } else {
        // The trustee field is not const in the API; the name is only read.
        entry.Trustee.ptstrName = const_cast<LPWSTR>(W(account));
    }
    return ERROR_SUCCESS;
}

namespace {

// The folder opened to read and write its access list, without following a
// link. Without the right to write the list it is opened to read it only,
// so that the write reports its own refusal as the named calls did.
DWORD OpenForGrant(const char16_t* folder, FileHandle& opened) {
    DWORD error = OpenOwn(folder, READ_CONTROL | WRITE_DAC, kShareAll, FILE_FLAG_BACKUP_SEMANTICS, opened);
    if (error == ERROR_ACCESS_DENIED) error = OpenOwn(folder, READ_CONTROL, kShareAll, FILE_FLAG_BACKUP_SEMANTICS, opened);
    return error;
}

}  // namespace

DWORD GrantFolderAccess(const char16_t* account, MSIHANDLE install, const char16_t* folder, uint32_t mask) {
    // The removal's rule: a grant on "C:" would land on the current folder, one on "C:\" on the whole drive.
    // Nor a grant on a folder that is a link or lies below one: it would open the folder it points to.
    // The list is read and written on the folder opened: a link put in its place meanwhile changes nothing.
    FileHandle opened;
    const DWORD openError =
        JudgeFolderToChange(folder) == PathVerdict::Allowed ? OpenForGrant(folder, opened) : kRefusedPlace;
    if (openError == kRefusedPlace) {
        LogLine(install, u"GrantFolderAccess '%s' refused", folder);
        return ERROR_BAD_PATHNAME;
    }
    PreparedGrant grant;
    DWORD code = PrepareGrant(account, mask, grant);
    if (code != ERROR_SUCCESS) return code;

    PACL oldList = nullptr;
    LocalMemory<PSECURITY_DESCRIPTOR> descriptor;
    code = openError != ERROR_SUCCESS ? openError
                                      : GetSecurityInfo(opened.Get(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION,
                                                        nullptr, nullptr, &oldList, nullptr, descriptor.Out());
    // The log keeps the names of the calls that the grant stands for.
    if (code != ERROR_SUCCESS) {
        LogLine(install, u"GetNamedSecurityInfo %s error %u", folder, code);
        return code;
    }

    LocalMemory<PACL> merged;
    code = SetEntriesInAclW(1, &grant.entry, oldList, merged.Out());
    if (code != ERROR_SUCCESS) {
        LogLine(install, u"SetEntriesInAcl %s, %u error %u", account, mask, code);
        return code;
    }

    // Inheritable entries reach the folder's children as with the named call.
    code = SetSecurityInfo(opened.Get(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr, merged.Get(),
                           nullptr);
    if (code != ERROR_SUCCESS) LogLine(install, u"SetNamedSecurityInfo %s error %u", folder, code);
    return code;
}

}  // namespace kel

using namespace kel;

namespace {
constexpr SplitRule kSplitSetPermissions{u"kelSetPermissionsMsi", 10240, kPermissionFieldCount};
}  // namespace

KEL_ACTION(kelSetPermissionsMsi) {
    DeferredFields<kSplitSetPermissions> in;
    if (!in.Read(install)) return ERROR_INVALID_PARAMETER;
    // Cut by the buffer, the last folder would name another one.
    const bool lastCut = in.FieldCut(kPermissionReadFolder);
    for (size_t field = kPermissionFirstFolder; field < kPermissionFieldCount; ++field) {
        RemoveTrailingSeparatorKeepingRoot(in.field[field]);
    }

    FolderGrant plan[kMaxFolderGrants];
    const bool firstRefused = JudgeFolderToChange(in.field[kPermissionFirstFolder]) != PathVerdict::Allowed;
    size_t count = PlanPermissionGrants(in.field, firstRefused, plan);
    // Each grant reports its own failure in the log; the others still run.
    for (size_t k = 0; k < count; ++k) {
        const char16_t* folder = in.field[plan[k].field];
        if (lastCut && plan[k].field == kPermissionReadFolder) {
            RefuseCutPath(install, u"GrantFolderAccess '%s' error %u", folder);
        } else {
            GrantFolderAccess(in.field[kPermissionAccount], install, folder, plan[k].mask);
        }
    }
    return ERROR_SUCCESS;
}
