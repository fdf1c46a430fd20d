// kelRemoveDataFolderMsi: removes the services' data folder, keeping the
// database file in it unless the database is to be dropped.
#include <iterator>

#include "config_files/install_params.h"
#include "files/key_value.h"
#include "files/path_text.h"
#include "mirror/delete_folder_tree.h"
#include "runtime/action.h"
#include "runtime/session.h"
#include "system/file_operations_rules.h"
#include "text/wide.h"

using namespace kel;

namespace {
// Capacity of the "DatabaseDropExisting" value.
constexpr size_t kDropFlagChars = 20;
}  // namespace

KEL_ACTION(kelRemoveDataFolderMsi) {
    char16_t folder[kDataChars];
    GetDeferredData(install, folder);
    // A folder given without its trailing separator still holds its files.
    char16_t parameters[kPathChars], database[kPathChars];
    const bool pathsWhole = JoinPath(folder, kInstallParamsName, parameters, kPathChars) &&
                            JoinPath(folder, u"db.sdf", database, kPathChars);
    // Cut, these paths would name other files, and the database could go unseen
    // (a folder cut by the data buffer is far too long for them).
    if (!pathsWhole) {
        RefuseCutFolder(install, folder);
        return ERROR_SUCCESS;
    }

    char16_t drop[kDropFlagChars];
    ReadKeyValue(u"DatabaseDropExisting", parameters, u"false", drop, kDropFlagChars);
    const bool databasePresent = GetFileAttributesW(W(database)) != INVALID_FILE_ATTRIBUTES;
    if (PlanDataFolderRemoval(View(drop), databasePresent) == DataFolderRemoval::Whole) {
        DeleteFolderTree(install, folder, true, nullptr, 0);
    } else {
        const char16_t* spared[] = {database};
        DeleteFolderTree(install, folder, false, spared, std::size(spared));
    }
    return ERROR_SUCCESS;
}
