// kelRollbackMirrorMsi: empties the folders an interrupted installation
// had filled with the mirror's content.
#include "mirror/delete_folder_tree.h"
#include "runtime/action.h"
#include "runtime/session.h"

using namespace kel;

KEL_ACTION(kelRollbackMirrorMsi) {
    DeferredFields<kSplitRollbackMirror> in;
    if (!in.Read(install)) return ERROR_INVALID_PARAMETER;
    for (char16_t* folder : in.field) DeleteFolderTree(install, folder, false, nullptr, 0);
    return ERROR_SUCCESS;
}
