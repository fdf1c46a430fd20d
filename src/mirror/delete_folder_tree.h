// Recursive folder removal with spared paths, shared by the mirror actions
// and the data-folder removal, and the rule by which it refuses a folder,
// shared with the folder grants.
#pragma once

#include <windows.h>
#include <msi.h>

#include <cstddef>

#include "runtime/own_place.h"
#include "runtime/path_text.h"

namespace kel {

// Empties the folder at path (one trailing "\" or "/" ignored) and, with
// removeFolder, removes it too. Entries whose full path equals one of the
// spared paths (compared without case, "\" and "/" alike) stay, and so do
// the folders above them. Links inside the tree are removed themselves,
// never entered; a path that is itself a link loses only the link. A path
// refused by JudgeFolderToChange, over-long, or whose real location is not
// the named one (it lies below a link) is refused with one log line.
// Every other failure is logged and the work goes on. Returns false when
// the folder was refused or a link at its place could not be removed.
bool DeleteFolderTree(MSIHANDLE install, const char16_t* path, bool removeFolder, const char16_t* const* spared,
                      size_t sparedCount);

// Logs the removal that is not made of a folder that its caller's buffer
// cut: "DeleteFolderTree '<cut path>' error 206".
void RefuseCutFolder(MSIHANDLE install, const char16_t* path);

}  // namespace kel
