#include "system/folder_grants.h"

#include "files/path_text.h"
#include "text/text.h"

namespace kel {

namespace {

struct BuiltInAccount {
    const char16_t* name;
    int sid;
};

constexpr BuiltInAccount kBuiltInAccounts[] = {
    {u"NT AUTHORITY\\SYSTEM", kWinLocalSystemSid},
    {u"NT AUTHORITY\\LOCAL SERVICE", kWinLocalServiceSid},
    {u"NT AUTHORITY\\NETWORK SERVICE", kWinNetworkServiceSid},
};

}  // namespace

int WellKnownSidOf(std::u16string_view account) {
    for (const BuiltInAccount& builtIn : kBuiltInAccounts) {
        if (EqualsIgnoreAsciiCase(account, View(builtIn.name))) return builtIn.sid;
    }
    return kNoWellKnownSid;
}

GrantEntry PlanGrantEntry(std::u16string_view account, uint32_t mask) {
    int sid = WellKnownSidOf(account);
    return GrantEntry{mask,
                      kGrantAccessMode,
                      kInheritFilesAndFolders,
                      sid == kNoWellKnownSid ? kTrusteeIsName : kTrusteeIsSid,
                      kTrusteeIsUser,
                      sid};
}

bool LiesBelowFirstFolder(std::u16string_view folder, std::u16string_view first) {
    return StartsWithPathText(folder, first);
}

size_t PlanPermissionGrants(const char16_t* const fields[kPermissionFieldCount], bool firstRefused,
                            FolderGrant plan[kMaxFolderGrants]) {
    size_t count = 0;
    std::u16string_view first = View(fields[kPermissionFirstFolder]);
    plan[count++] = {kPermissionFirstFolder, kGenericAll};
    for (size_t field = kPermissionFirstFolder + 1; field < kPermissionReadFolder; ++field) {
        if (firstRefused || !LiesBelowFirstFolder(View(fields[field]), first)) plan[count++] = {field, kGenericAll};
    }
    plan[count++] = {kPermissionReadFolder, kGenericRead};
    return count;
}

}  // namespace kel
