#include "files/place_rules.h"

namespace kel {

namespace {
constexpr uint32_t kAccessDenied = 5;
constexpr uint32_t kSharingViolation = 32;
}  // namespace

uint32_t AttributesOfCopy(uint32_t source) {
    return source & (kAttributeReadOnly | kAttributeHidden | kAttributeSystem | kAttributeArchive |
                     kAttributeNotContentIndexed);
}

uint32_t OverwriteError(uint32_t existingAttributes, bool isSource) {
    if (existingAttributes & (kAttributeHidden | kAttributeReadOnly)) return kAccessDenied;
    return isSource ? kSharingViolation : 0;
}

}  // namespace kel
