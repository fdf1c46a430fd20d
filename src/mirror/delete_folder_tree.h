// Recursive folder removal with spared paths, shared by the mirror actions
// and the data-folder removal.
#pragma once

#include <windows.h>
#include <msi.h>

#include <cstddef>

namespace kel {

// Empties the folder at path (one trailing "\" ignored) and, with
// removeFolder, removes it too. Entries whose full path equals one of the
// spared paths (compared without case) stay, and so do the folders above
// them. Links inside the tree are removed themselves, never entered. An
// empty, relative, root or over-long path is refused with one log line.
// Every failure is logged and the work goes on.
void DeleteFolderTree(MSIHANDLE install, const char16_t* path, bool removeFolder, const char16_t* const* spared,
                      size_t sparedCount);

}  // namespace kel
