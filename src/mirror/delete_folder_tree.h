// Recursive folder removal with spared paths, shared by the mirror actions
// and the data-folder removal. (The rule by which it refuses a folder,
// JudgeFolderToChange, is files/own_place.h's, shared with the grants.)
#pragma once

#include <windows.h>
#include <msi.h>

#include <cstddef>

#include "files/own_place.h"
#include "files/path_text.h"

namespace kel {

// Empties the folder at path (one trailing "\" or "/" ignored) and, with
// removeFolder, removes it too. Entries whose full path equals one of the
// spared paths (compared without case, "\" and "/" alike) stay, and so do
// the folders above them. The walk works on what it opened: the folder is
// opened once without following a link, each entry relative to its
// folder's handle by its exact listed name, and each is deleted through its
// handle. A link inside the tree is removed itself, never entered; a path
// that is itself a link loses only the link (Windows). Where the opened
// object's final path is not the named one (below a link, or a link whose
// target the system opened, as Wine does) it is refused with one log line
// and nothing below it is touched; so is a path refused by
// JudgeFolderToChange or over-long. A read-only file is deleted without a
// change to the attributes its hard links share. Every other failure is
// logged and the work goes on. Returns false when the folder was refused or
// a link at its place could not be removed.
bool DeleteFolderTree(MSIHANDLE install, const char16_t* path, bool removeFolder, const char16_t* const* spared,
                      size_t sparedCount);

// Logs the removal that is not made of a folder that its caller's buffer
// cut: "DeleteFolderTree '<cut path>' error 206".
void RefuseCutFolder(MSIHANDLE install, const char16_t* path);

}  // namespace kel
