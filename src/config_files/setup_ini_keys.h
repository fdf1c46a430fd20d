// The keys of Setup.ini that the installation writes and reads back, in the
// order they are written, with the field of kelCreateSetupIni that holds
// each value and the property kelReadSetupIni sets from it.
#pragma once

#include <cstddef>

namespace kel {

struct SetupIniKey {
    const char16_t* section;
    const char16_t* key;
    size_t field;               // of kelCreateSetupIni's deferred data; 0 is the folder
    const char16_t* property;   // set by kelReadSetupIni
    bool mirrorFolder;          // read back only when the product is not installed yet
};

inline constexpr SetupIniKey kSetupIniKeys[] = {
    {u"Web", u"URL", 1, u"CONSOLE_URL", false},
    {u"Web", u"SecureURL", 2, u"CONSOLE_SECURE_URL", false},
    {u"Mirror", u"Mirror", 3, u"MIRROR_MIRROR_DIR", true},
    {u"Mirror", u"Logs", 4, u"MIRROR_LOGS_DIR", true},
    {u"Mirror", u"Distrib", 5, u"MIRROR_DISTRIB_DIR", true},
    {u"Mirror", u"Packages", 6, u"MIRROR_PACKAGES_DIR", true},
    {u"Mirror", u"Install", 7, u"MIRROR_INSTALL_DIR", true},
    {u"SQL", u"Mode", 8, u"DB_MODE", false},
};

// "%s" + this name, the folder given with its trailing "\".
inline constexpr const char16_t* kSetupIniFormat = u"%sSetup.ini";

}  // namespace kel
