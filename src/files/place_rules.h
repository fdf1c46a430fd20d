// What a file put in another's place takes over and refuses, decided on
// values as CopyFileW decides it.
#pragma once

#include <cstdint>

namespace kel {

// The file attributes these rules know (the system's values).
constexpr uint32_t kAttributeReadOnly = 0x1;
constexpr uint32_t kAttributeHidden = 0x2;
constexpr uint32_t kAttributeSystem = 0x4;
constexpr uint32_t kAttributeArchive = 0x20;
constexpr uint32_t kAttributeNotContentIndexed = 0x2000;

// The attributes a copy takes over from its source; the others (a folder,
// a link, compression, encryption) are not the copy's to set.
uint32_t AttributesOfCopy(uint32_t source);

// The error a copy gives before it writes anything, for the file in its
// way: ERROR_ACCESS_DENIED (5) when it is hidden or read-only,
// ERROR_SHARING_VIOLATION (32) when it is the source itself, else 0.
uint32_t OverwriteError(uint32_t existingAttributes, bool isSource);

}  // namespace kel
