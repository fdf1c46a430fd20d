// The decisions of the mirror package's way through the installation:
// where it comes from, whether a kept copy is recent, how its digest file
// reads, how it is run, and where it goes afterwards.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "files/place_rules.h"
#include "runtime/windows_values.h"

namespace kel {

// "Location" of the prerequisite row that selects the download (or the kept copy).
constexpr int kMirrorLocationDownload = 1;
// A kept copy is reused for seven days, in units of 100 nanoseconds.
constexpr uint64_t kKeptCopyLifetime = 6048000000000ull;
// The digest file holds the digest as 32 hexadecimal digits in its first bytes.
constexpr size_t kDigestFileBytes = 32;
// Capacity of the unpack command line.
constexpr size_t kUnpackCommandChars = 520;

// The file name of the package: "TargetName", or else the part of
// "SetupFileUrl" behind its last "/" (the whole address without one).
void MirrorFileName(const char16_t* targetName, const char16_t* setupFileUrl, char16_t* name, size_t cch);

// Whether the installer package's row asks for a look at the kept copy.
bool LooksForKeptCopy(int location);

// A kept copy is recent up to exactly seven days after its last write;
// one written in the future is recent too. Times are FILETIME values (UTC).
bool IsKeptCopyRecent(uint64_t now, uint64_t lastWrite);

// One entry of the kept copy's access list: its type (ACE_HEADER's), whom
// it names, and its access mask.
struct KeptCopyAccess {
    uint8_t aceType;
    AccountKind account;
    uint32_t mask;
};

// The kept copy's owner and access list, as the system answers for the
// file the action opened.
struct KeptCopySecurity {
    AccountKind owner;
    bool hasAccessList;  // false: no access list at all, which lets everyone do everything
    const KeptCopyAccess* entries;
    size_t count;
};

// Rights that would let an account change the kept copy: its bytes, its
// extended attributes, its attributes and times (the last-write time makes
// it recent), its removal (and so a file of its own in its place), its
// access list and owner, and the generic rights that hold these.
constexpr uint32_t kKeptCopyWriteRights = kFileWriteData | kFileAppendData | kFileWriteEa | kFileWriteAttributes |
                                          kDeleteRight | kWriteDac | kWriteOwner | kGenericWrite | kGenericAll;

// The kept copy is the DLL's own when its owner is the running account,
// the system account or the Administrators group, and no entry that grants
// rights (every type but the denying ones, whose order is not weighed)
// gives anyone else one of kKeptCopyWriteRights. A file without an access
// list is no one's own.
bool IsKeptCopyOwn(const KeptCopySecurity& security);

enum class MirrorSource { Temp, Download, Package };

// What kelFindMirrorMsi publishes for each outcome.
struct MirrorPlan {
    MirrorSource source;
    const char16_t* sourceWord;  // "MIRROR_SOURCE"
    bool inDownloadFolder;       // "MIRROR_RUN" below "AI_DOWNLOAD_DIR" (else below "SourceDir")
    bool keptCopyPublished;      // "MIRROR_TEMP" is the kept copy's path (else empty)
    bool hashPublished;          // "MIRROR_HASH" set, and any old digest file deleted
    bool mirrorFeatureLocal;     // "Mirror": local, else absent
    bool hashFeatureLocal;       // "MirrorHash": local, else absent
};

MirrorPlan PlanMirrorSource(int location, bool keptCopyRecent);

// The source word of the unpack's deferred data, compared without case.
enum class UnpackSource { Download, Temp, Other };
UnpackSource ParseUnpackSource(std::u16string_view word);

// Package and kept copy are on one drive when their first characters match exactly.
bool SameDrive(const char16_t* packagePath, const char16_t* keptCopyPath);

enum class UnpackPreparation {
    VerifyDigest,   // a download: checked against its digest file
    MoveKeptCopy,   // the kept copy moved to the package path
    CopyKeptCopy,   // the kept copy copied to the package path (other drive)
    None,
};
UnpackPreparation PlanPreparation(UnpackSource source, bool sameDrive);

// Where the package goes once the unpack has ended (or failed before).
struct AfterUnpack {
    bool moveToKeptCopy;  // package moved to the kept-copy path
    bool deletePackage;
    bool deleteDigest;
};
AfterUnpack PlanAfterUnpack(UnpackSource source, bool sameDrive, bool unpacked);

// The expected digest from the digest file's first 32 bytes, each pair read
// as a "%x" conversion reads it (white space skipped, an optional sign,
// digits up to the first that is not one; no digit gives 0). False when
// fewer than 32 bytes are given.
bool ParseDigestFile(const uint8_t* bytes, size_t count, uint8_t* digest /* 16 bytes */);

// "PACKAGE" -o"TARGET", each value escaped by the Windows argument rules
// so that a trailing "\" cannot swallow its closing quote. False (with the
// cut line in the buffer) when it does not fit.
bool BuildUnpackCommandLine(const char16_t* package, const char16_t* target, char16_t* line, size_t cch);

}  // namespace kel
