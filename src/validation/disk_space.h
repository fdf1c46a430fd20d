// The disk space check: the product's folders grouped by disk, each disk's
// requirement against its free space, and the verdict for the dialog.
#pragma once

#include <cstddef>
#include <cstdint>

#include "runtime/log_sink.h"
#include "text/text.h"

namespace kel {

struct SpaceRow {
    const char16_t* property;
    uint64_t required;
    bool folderOfFile;  // the property names a file: its folder counts
};

constexpr uint64_t kMiB = 0x100000;
constexpr size_t kSpaceRows = 9;

inline constexpr SpaceRow kSpaceTable[kSpaceRows] = {
    {u"APPDIR", 25 * kMiB, false},
    {u"Pellary_DIR", 2 * kMiB, false},
    {u"MIRROR_RUN", 200 * kMiB, true},
    {u"MIRROR_MIRROR_DIR", 200 * kMiB, false},
    {u"MIRROR_LOGS_DIR", 1 * kMiB, false},
    {u"MIRROR_DISTRIB_DIR", 200 * kMiB, false},
    {u"MIRROR_PACKAGES_DIR", 150 * kMiB, false},
    {u"MIRROR_INSTALL_DIR", 140 * kMiB, false},
    {u"KelInst_DIR", 5 * kMiB, false},
};

// The unit labels, indexed GB, MB, KB, B.
constexpr size_t kUnitCount = 4;
inline constexpr const char16_t* kUnitProperties[kUnitCount] = {u"STR_UNIT_GB", u"STR_UNIT_MB", u"STR_UNIT_KB",
                                                                 u"STR_UNIT_B"};

constexpr size_t kSpaceEntryChars = 100;
// The token and nine entries of at most 99 characters.
constexpr size_t kSpaceVerdictChars = 20 + kSpaceRows * (kSpaceEntryChars - 1) + 1;

// Cuts a file's path behind its last "\", leaving the folder with its
// separator so that a file at a drive or share root keeps its disk's root.
void FolderOfFile(char16_t* path);

// The disk root of a folder into root (capacity cch, at most kPathChars):
// "\\server\share\" for a UNC path (empty without a "\" behind the share),
// else the first three characters.
void PathRoot(const char16_t* folder, char16_t* root, size_t cch);

// The unit index (0 GB .. 3 B) and divisor of a byte count.
size_t UnitOf(uint64_t bytes, uint64_t* divisor);

// The disks as the check asks them.
class FreeSpaceQuery {
public:
    // The free bytes available to the user on a disk root; false with
    // *error set when the query fails.
    virtual bool FreeBytes(const char16_t* root, uint64_t* freeBytes, uint32_t* error) = 0;

protected:
    ~FreeSpaceQuery() = default;
};

// Runs the check over the folders of kSpaceTable (in its order, after
// FolderOfFile where the row names a file) with the given unit labels:
// logs short disks and failed queries, and puts the verdict into verdict
// (capacity cch): empty when no disk is short, else "[STR_NO_DISK_SPACE]"
// and one entry for every disk.
void CheckDiskSpace(const char16_t* const* folders, const char16_t* const* units, FreeSpaceQuery& disks,
                    LogSink& log, char16_t* verdict, size_t cch);

}  // namespace kel
