// Logging the install-parameters file (shell: the open file's bytes).
#pragma once

#include <windows.h>
#include <msi.h>

#include "files/file_view.h"

namespace kel {

// Adds every line of the opened file to the installation log, one log line
// per piece as it is read, line ends removed and secrets masked; closes
// the file.
void LogConfigLines(FileView& file, MSIHANDLE install);

}  // namespace kel
