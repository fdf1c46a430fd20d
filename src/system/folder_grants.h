// The decisions behind the folder grants: which account becomes which
// trustee, what the one access entry holds, and which of the product's
// folders get a grant of their own.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "runtime/windows_values.h"

namespace kel {

// The built-in service accounts are granted by their well-known identifiers
// (kWinLocalSystemSid, ...); this stands for "any other account, by name".
constexpr int kNoWellKnownSid = 0;

// The fields of one EXPLICIT_ACCESS_W entry, in the system's numbers.
struct GrantEntry {
    uint32_t mask;
    uint32_t mode;
    uint32_t inheritance;
    uint32_t trusteeForm;
    uint32_t trusteeType;
    int wellKnownSid;  // the identifier to create when trusteeForm is kTrusteeIsSid
};

// The well-known identifier of a built-in account name (compared without
// case), or kNoWellKnownSid for any other account.
int WellKnownSidOf(std::u16string_view account);

// The one inheritable allow entry that grants mask to account.
GrantEntry PlanGrantEntry(std::u16string_view account, uint32_t mask);

// True when the first characters of folder, as many as first has, equal
// first without regard to case ("\" and "/" alike): the folder counts as
// lying below first and inherits its grant. Text only: a sibling
// "C:\AppData" lies below "C:\App".
bool LiesBelowFirstFolder(std::u16string_view folder, std::u16string_view first);

// The deferred data of kelSetPermissionsMsi: the account, then seven folders
// (fields 2 to 8): the first, five that may lie below it, and one for reading.
enum PermissionField : size_t {
    kPermissionAccount,
    kPermissionFirstFolder,
    kPermissionReadFolder = kPermissionFirstFolder + 6,
    kPermissionFieldCount
};
constexpr size_t kMaxFolderGrants = kPermissionFieldCount - 1;

struct FolderGrant {
    size_t field;  // index of the folder in the fields (kPermissionFirstFolder to kPermissionReadFolder)
    uint32_t mask;
};

// The grants of kelSetPermissionsMsi in their order: full control on folder
// 2, on each of folders 3 to 7 that does not lie below folder 2, and read
// access on folder 8. When folder 2 is refused (empty, relative, a root)
// nothing inherits from it, and each of folders 3 to 7 gets its own grant.
// The folders are taken as given (separators already removed). Returns the
// number of grants written to plan.
size_t PlanPermissionGrants(const char16_t* const fields[kPermissionFieldCount], bool firstRefused,
                            FolderGrant plan[kMaxFolderGrants]);

}  // namespace kel
