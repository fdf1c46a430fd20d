// kelRollbackMirrorMsi: empties the folders an interrupted installation
// had filled with the mirror's content.
#include "mirror/delete_folder_tree.h"
#include "runtime/action.h"
#include "runtime/session.h"

using namespace kel;

namespace {
// The deferred data: the five folders to empty.
constexpr size_t kRollbackFolders = 5;
constexpr SplitRule kSplitRollbackMirror{u"kelRollbackMirrorMsi", 1300, kRollbackFolders};
}  // namespace

KEL_ACTION(kelRollbackMirrorMsi) {
    DeferredFields<kSplitRollbackMirror> in;
    if (!in.Read(install)) return ERROR_INVALID_PARAMETER;
    for (size_t k = 0; k < kRollbackFolders; ++k) {
        // Cut by the buffer, the last folder would name another one.
        if (in.FieldCut(k)) {
            RefuseCutFolder(install, in.field[k]);
        } else {
            DeleteFolderTree(install, in.field[k], false, nullptr, 0);
        }
    }
    return ERROR_SUCCESS;
}
