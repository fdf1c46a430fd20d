// Values that the actions write into initialisation files (Setup.ini,
// mirror.ini) with the system's profile functions.
#pragma once

#include <windows.h>
#include <msi.h>

namespace kel {

// A CR or an LF in a value would end its line in the file and start new
// keys or sections there: such a value is refused with a log line naming
// its key. True when it was refused.
bool RefusesLineBreak(MSIHANDLE install, const char16_t* section, const char16_t* key, const char16_t* value,
                      const char16_t* path);

}  // namespace kel
