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

namespace {

bool SameBytes(const DescriptorBytes& a, const DescriptorBytes& b) {
    if (a.size != b.size) return false;
    for (size_t k = 0; k < a.size; ++k) {
        if (a.data[k] != b.data[k]) return false;
    }
    return true;
}

bool SameList(const DescriptorView& a, const DescriptorView& b) {
    if (a.listPresent != b.listPresent) return false;
    if (!a.listPresent) return true;
    return a.listNull == b.listNull && a.listProtected == b.listProtected && SameBytes(a.listEntries, b.listEntries);
}

}  // namespace

AccountKind KindOfAccount(const DescriptorBytes& sid, const DescriptorBytes& runAs) {
    // S-1-5-18 and S-1-5-32-544 as the system keeps them.
    static constexpr uint8_t kSystem[] = {1, 1, 0, 0, 0, 0, 0, 5, 18, 0, 0, 0};
    static constexpr uint8_t kAdministrators[] = {1, 2, 0, 0, 0, 0, 0, 5, 32, 0, 0, 0, 32, 2, 0, 0};
    if (sid.size == 0) return AccountKind::Other;
    if (SameBytes(sid, runAs)) return AccountKind::Running;
    if (SameBytes(sid, {kSystem, sizeof kSystem})) return AccountKind::LocalSystem;
    if (SameBytes(sid, {kAdministrators, sizeof kAdministrators})) return AccountKind::Administrators;
    return AccountKind::Other;
}

bool IsTrustedOwner(const DescriptorBytes& owner, const DescriptorBytes& runAs) {
    return KindOfAccount(owner, runAs) != AccountKind::Other;
}

DescriptorCopy PlanDescriptorCopy(const DescriptorView* replaced, const DescriptorView* made, bool trustedOwner) {
    if (!replaced) return {made != nullptr, false, false};
    if (!trustedOwner) return {false, false, false};
    // No list read from the replaced file is no list to give: set, it would be the null one that lets everyone in.
    if (!made) return {false, true, replaced->listPresent};
    return {false, !SameBytes(replaced->owner, made->owner), replaced->listPresent && !SameList(*replaced, *made)};
}

}  // namespace kel
