// The temporary folder that the DLL's own files go into.
#pragma once

#include "text/text.h"

namespace kel {

// The temporary folder without its trailing "\": GetTempPath2W where the
// system has it (for the system account a folder that only it and the
// administrators may write, not the one every user may create files in),
// GetTempPathW elsewhere. False, with folder empty, when the system names
// none or one that does not fit.
bool OwnTempFolder(char16_t (&folder)[kPathChars]);

}  // namespace kel
