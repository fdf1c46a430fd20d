#include "validation/disk_space.h"

namespace kel {

namespace {

constexpr uint64_t kGiB = 0x40000000;
constexpr uint64_t kUnitStep = 1024;

void RootOf(const char16_t* folder, char16_t* root) { PathRoot(folder, root, kPathChars); }

}  // namespace

void FolderOfFile(char16_t* path) {
    size_t n = TextLength(path);
    while (n > 0 && path[n - 1] != u'\\') --n;
    if (n > 0) path[n] = 0;
}

void PathRoot(const char16_t* folder, char16_t* root, size_t cch) {
    if (cch == 0) return;
    if (cch > kPathChars) cch = kPathChars;
    root[0] = 0;
    if (folder == nullptr || folder[0] == 0) return;
    if (folder[0] == u'\\' && folder[1] == u'\\') {
        // Two backslashes, server, backslash, share, backslash.
        const char16_t* p = folder + 2;
        while (*p && *p != u'\\') ++p;
        if (*p == 0) return;
        ++p;
        while (*p && *p != u'\\') ++p;
        if (*p == 0) return;
        StringCchCopyNW(root, cch, folder, static_cast<size_t>(p - folder) + 1);
        return;
    }
    StringCchCopyNW(root, cch, folder, 3);
}

size_t UnitOf(uint64_t bytes, uint64_t* divisor) {
    size_t index = 0;
    uint64_t d = kGiB;
    while (bytes < d && index < kUnitCount - 1) {
        d /= kUnitStep;
        ++index;
    }
    if (divisor) *divisor = d;
    return index;
}

void CheckDiskSpace(const char16_t* const* folders, const char16_t* const* units, FreeSpaceQuery& disks,
                    LogSink& log, char16_t* verdict, size_t cch) {
    bool done[kSpaceRows] = {};
    bool short_ = false;
    char16_t list[kSpaceVerdictChars];
    list[0] = 0;
    char16_t* end = list;
    size_t remaining = kSpaceVerdictChars;
    char16_t line[kLogChars];

    for (size_t row = 0; row < kSpaceRows; ++row) {
        if (done[row]) continue;
        done[row] = true;
        uint64_t total = kSpaceTable[row].required;
        char16_t root[kPathChars];
        RootOf(folders[row], root);
        for (size_t later = row + 1; later < kSpaceRows; ++later) {
            if (done[later]) continue;
            char16_t other[kPathChars];
            RootOf(folders[later], other);
            if (EqualsIgnoreAsciiCase(View(root), View(other))) {
                total += kSpaceTable[later].required;
                done[later] = true;
            }
        }

        uint64_t freeBytes = 0;
        uint32_t error = 0;
        if (disks.FreeBytes(root, &freeBytes, &error)) {
            if (freeBytes < total) {
                short_ = true;
                StringCchPrintfW(line, kLogChars, u"Not enough space on disk %s (%I64u, %I64u needed)", root,
                                 freeBytes, total);
                log.Log(line);
            }
        } else {
            StringCchPrintfW(line, kLogChars, u"GetDiskFreeSpaceEx %s error %u", root, error);
            log.Log(line);
            freeBytes = 0;
        }

        uint64_t totalDivisor = 1, freeDivisor = 1;
        size_t totalUnit = UnitOf(total, &totalDivisor);
        size_t freeUnit = UnitOf(freeBytes, &freeDivisor);
        size_t n = TextLength(root);
        if (n > 0 && (root[n - 1] == u'\\' || root[n - 1] == u'/')) root[n - 1] = 0;
        char16_t entry[kSpaceEntryChars];
        StringCchPrintfW(entry, kSpaceEntryChars, u"\n\n[STR_REQUIRED_SPACE|%s|%.2f|%s|%.2f|%s]", root,
                         static_cast<double>(total) / static_cast<double>(totalDivisor), units[totalUnit],
                         static_cast<double>(freeBytes) / static_cast<double>(freeDivisor), units[freeUnit]);
        StringCchPrintfExW(end, remaining, &end, &remaining, 0, u"%s", entry);
    }

    if (short_) {
        StringCchPrintfW(verdict, cch, u"[STR_NO_DISK_SPACE]%s", list);
    } else {
        StringCchCopyW(verdict, cch, u"");
    }
}

}  // namespace kel
