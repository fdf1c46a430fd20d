// Folder grants: one inheritable allow entry merged into a folder's access
// list. Used by kelSetPermissionsMsi and by the database connection test.
#pragma once

#include <windows.h>
#include <aclapi.h>
#include <msi.h>

#include <cstdint>

#include "system/folder_grants.h"

namespace kel {

// The trustee and entry of one grant; sid holds the built-in account's
// identifier when the entry names it by identifier.
struct PreparedGrant {
    BYTE sid[kMaxSidBytes];
    EXPLICIT_ACCESS_W entry;
};

// Fills grant for account and mask (account must outlive grant when it is
// named). Returns 0, or the error of CreateWellKnownSid.
DWORD PrepareGrant(const char16_t* account, uint32_t mask, PreparedGrant& grant);

// Adds the grant for account to the folder's access list; returns 0 or the
// Windows error of the step that failed, which it has logged.
DWORD GrantFolderAccess(const char16_t* account, MSIHANDLE install, const char16_t* folder, uint32_t mask);

}  // namespace kel
