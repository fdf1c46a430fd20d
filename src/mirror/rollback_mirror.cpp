// kelRollbackMirrorMsi: empties the folders an interrupted installation
// had filled with the mirror's content.
#include "mirror/delete_folder_tree.h"
#include "runtime/action.h"
#include "runtime/session.h"

using namespace kel;

KEL_ACTION(kelRollbackMirrorMsi) {
    DeferredFields<kSplitRollbackMirror> in;
    if (!in.Read(install)) return ERROR_INVALID_PARAMETER;
    for (size_t k = 0; k < kSplitRollbackMirror.fieldCount; ++k) {
        // Cut by the buffer, the last folder would name another one.
        if (in.FieldCut(k)) {
            RefuseCutFolder(install, in.field[k]);
        } else {
            DeleteFolderTree(install, in.field[k], false, nullptr, 0);
        }
    }
    return ERROR_SUCCESS;
}
