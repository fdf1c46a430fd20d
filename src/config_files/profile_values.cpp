#include "config_files/profile_values.h"

#include "runtime/session.h"

namespace kel {

bool RefusesLineBreak(MSIHANDLE install, const char16_t* section, const char16_t* key, const char16_t* value,
                      const char16_t* path) {
    if (!HoldsLineBreak(View(value))) return false;
    LogLine(install, u"WritePrivateProfileString [%s] %s '%s' refused: line break in the value", section, key, path);
    return true;
}

}  // namespace kel
