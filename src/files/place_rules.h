// What a file put in another's place takes over and refuses, decided on
// values as CopyFileW decides it.
#pragma once

#include <cstddef>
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

// Bytes of a descriptor's part, as the system gave them.
struct DescriptorBytes {
    const uint8_t* data = nullptr;
    size_t size = 0;
};

// A file's security descriptor as these rules compare it: its owner's
// identifier, and its access list (none, the null list that lets everyone
// in, or its entries) with the list's protection from inheritance.
struct DescriptorView {
    DescriptorBytes owner;
    bool listPresent = false;
    bool listNull = false;
    DescriptorBytes listEntries;
    bool listProtected = false;
};

// Whom a file's owner or one of its access entries names, for the rules
// that trust a file: the account the action runs as, the system account
// (S-1-5-18), the Administrators group (S-1-5-32-544) or anyone else.
enum class AccountKind { Running, LocalSystem, Administrators, Other };

// Names an account (its identifier's bytes as the system keeps them)
// against the account the action runs as (runAs; empty when unknown). An
// empty identifier is Other.
AccountKind KindOfAccount(const DescriptorBytes& sid, const DescriptorBytes& runAs);

// Whether a file's owner is one whose protection the DLL may take over: the
// account the action runs as (runAs), the system account or the
// Administrators group. A file another account made (planted, say, in a
// folder users may write) would hand its owner and its list to the DLL's
// own file, so its place is taken with what the folder gives.
bool IsTrustedOwner(const DescriptorBytes& owner, const DescriptorBytes& runAs);

// What a new file of the DLL's own is given before it takes another file's
// place, so that it keeps that file's protection as an overwrite would.
struct DescriptorCopy {
    bool refused;  // the other's descriptor cannot be read: the file is not put there
    bool owner;    // set the other's owner (where the process may; else it stays the DLL's)
    bool list;     // set the other's access list with its protection
};

// Decides it from the replaced file's descriptor and the new file's own
// (nullptr: it could not be read) and whether the replaced file's owner is
// trusted (IsTrustedOwner; nothing is taken from another's). A volume that
// keeps no descriptor for either needs nothing; a part the new file already
// has as the other has it is left alone, and so is the new file's list where
// the other shows none.
DescriptorCopy PlanDescriptorCopy(const DescriptorView* replaced, const DescriptorView* made, bool trustedOwner);

}  // namespace kel
