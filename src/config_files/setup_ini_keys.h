// The keys of Setup.ini that the installation writes and reads back, in the
// order they are written, with the field of kelCreateSetupIni that holds
// each value and the property kelReadSetupIni sets from it.
#pragma once

#include <cstddef>

#include "runtime/split_rules.h"

namespace kel {

// The deferred data of kelCreateSetupIni: the folder, then one value per key.
enum SetupIniField : size_t {
    kSetupIniFolder, kSetupIniUrl, kSetupIniSecureUrl, kSetupIniMirror, kSetupIniLogs, kSetupIniDistrib,
    kSetupIniPackages, kSetupIniInstall, kSetupIniDbMode, kSetupIniFieldCount
};

struct SetupIniKey {
    const char16_t* section;
    const char16_t* key;
    SetupIniField field;        // of kelCreateSetupIni's deferred data
    const char16_t* property;   // set by kelReadSetupIni
    bool mirrorFolder;          // read back only when the product is not installed yet
};

inline constexpr SetupIniKey kSetupIniKeys[] = {
    {u"Web", u"URL", kSetupIniUrl, u"CONSOLE_URL", false},
    {u"Web", u"SecureURL", kSetupIniSecureUrl, u"CONSOLE_SECURE_URL", false},
    {u"Mirror", u"Mirror", kSetupIniMirror, u"MIRROR_MIRROR_DIR", true},
    {u"Mirror", u"Logs", kSetupIniLogs, u"MIRROR_LOGS_DIR", true},
    {u"Mirror", u"Distrib", kSetupIniDistrib, u"MIRROR_DISTRIB_DIR", true},
    {u"Mirror", u"Packages", kSetupIniPackages, u"MIRROR_PACKAGES_DIR", true},
    {u"Mirror", u"Install", kSetupIniInstall, u"MIRROR_INSTALL_DIR", true},
    {u"SQL", u"Mode", kSetupIniDbMode, u"DB_MODE", false},
};
static_assert(LargestField(kSetupIniKeys, &SetupIniKey::field) < kSetupIniFieldCount,
              "every key's field lies inside kelCreateSetupIni's split");

// "%s" + this name, the folder given with its trailing "\".
inline constexpr const char16_t* kSetupIniFormat = u"%sSetup.ini";

}  // namespace kel
