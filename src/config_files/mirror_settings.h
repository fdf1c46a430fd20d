// What kelCreateMirrorIniMsi writes into section "mirror" of mirror.ini,
// decided from its eleven fields.
#pragma once

#include <cstddef>

namespace kel {

// The fields of the action's deferred data, in order.
enum MirrorField : size_t {
    kMirrorTemplate,
    kMirrorFolder,
    kMirrorProxyType,
    kMirrorProxyAddress,
    kMirrorProxyPort,
    kMirrorProxyAuth,
    kMirrorProxyUser,
    kMirrorProxyPassword,
    kMirrorRoot,
    kMirrorLogs,
    kMirrorDistrib,
    kMirrorFieldCount
};

struct MirrorWrite {
    const char16_t* key;
    const char16_t* value;
};

// The most writes one run makes: six proxy keys and three folders.
constexpr size_t kMirrorMaxWrites = 9;

// Fills writes with the keys and values in the order they are written and
// returns their number. The folder fields lose one trailing "\" or "/" in
// place; the values point into the fields or at constant text.
size_t PlanMirrorWrites(char16_t* const* fields, MirrorWrite* writes);

}  // namespace kel
