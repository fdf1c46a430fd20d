#include "files/path_text.h"

#include "text/text.h"

namespace kel {

namespace {

bool IsDriveLetter(char16_t c) { return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z'); }

bool IsHexDigit(char16_t c) {
    return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
}

// "\\?\" or "\\.\" (either separator) in front of a device-namespace path.
bool HasDevicePrefix(std::u16string_view path) {
    return path.size() >= 4 && IsPathSeparator(path[0]) && IsPathSeparator(path[1]) &&
           (path[2] == u'?' || path[2] == u'.') && IsPathSeparator(path[3]);
}

std::u16string_view FirstComponent(std::u16string_view path, size_t from) {
    size_t end = from;
    while (end < path.size() && !IsPathSeparator(path[end])) ++end;
    return Part(path, from, end - from);
}

// "Volume{xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx}", the name of a volume root.
bool IsVolumeName(std::u16string_view part) {
    constexpr std::u16string_view kVolume = u"Volume{";
    constexpr size_t kGuidChars = 36;
    if (part.size() != kVolume.size() + kGuidChars + 1 || part.back() != u'}') return false;
    if (!EqualsIgnoreAsciiCase(Part(part, 0, kVolume.size()), kVolume)) return false;
    std::u16string_view guid = Part(part, kVolume.size(), kGuidChars);
    for (size_t k = 0; k < guid.size(); ++k) {
        bool dash = k == 8 || k == 13 || k == 18 || k == 23;
        if (dash ? guid[k] != u'-' : !IsHexDigit(guid[k])) return false;
    }
    return true;
}

// Counts the path's components from `from` on, as the system resolves
// them: empty and "." components vanish, ".." takes one back. Returns -1
// when a ".." would take away one of the root's rootDepth components.
long ResolvedDepth(std::u16string_view path, size_t from, long rootDepth) {
    long depth = 0;
    size_t k = from;
    while (k < path.size()) {
        while (k < path.size() && IsPathSeparator(path[k])) ++k;
        std::u16string_view part = FirstComponent(path, k);
        k += part.size();
        if (part.empty() || part == u".") continue;
        if (part == u"..") {
            if (depth <= rootDepth) return -1;
            --depth;
            continue;
        }
        ++depth;
    }
    return depth;
}

// A path as a place: whether it is a share path, and the rest behind
// "\\", "\\?\UNC\", "\\?\" or "\\.\".
struct Place {
    bool share;
    std::u16string_view rest;
};

Place PlaceOf(std::u16string_view path) {
    if (HasDevicePrefix(path)) {
        std::u16string_view rest = PartFrom(path, 4);
        if (rest.size() >= 4 && EqualsIgnoreAsciiCase(Part(rest, 0, 3), u"UNC") && IsPathSeparator(rest[3])) {
            return {true, PartFrom(rest, 4)};
        }
        return {false, rest};
    }
    if (path.size() >= 2 && IsPathSeparator(path[0]) && IsPathSeparator(path[1])) return {true, PartFrom(path, 2)};
    return {false, path};
}

std::u16string_view WithoutTrailingSeparator(std::u16string_view path) {
    if (!path.empty() && IsPathSeparator(path.back())) path.remove_suffix(1);
    return path;
}

}  // namespace

void RemoveTrailingSeparator(char16_t* path) {
    size_t length = TextLength(path);
    if (length > 0 && IsPathSeparator(path[length - 1])) path[length - 1] = 0;
}

void RemoveTrailingBackslash(char16_t* path) {
    size_t length = TextLength(path);
    if (length > 0 && path[length - 1] == u'\\') path[length - 1] = 0;
}

void RemoveTrailingSeparatorKeepingRoot(char16_t* path) {
    size_t length = TextLength(path);
    if (length < 2 || !IsPathSeparator(path[length - 1])) return;
    PathVerdict verdict = JudgePathBelowRoot(View(path));
    if (verdict == PathVerdict::Root || verdict == PathVerdict::Device) return;
    path[length - 1] = 0;
}

PathVerdict JudgePathBelowRoot(std::u16string_view path) {
    if (path.empty()) return PathVerdict::Empty;
    // How many components the root itself takes, counted from `from`.
    size_t from = 0;
    long rootDepth = 0;
    if (path.size() >= 3 && IsDriveLetter(path[0]) && path[1] == u':' && IsPathSeparator(path[2])) {
        rootDepth = 1;  // "X:"
    } else if (HasDevicePrefix(path)) {
        from = 4;
        std::u16string_view first = FirstComponent(path, from);
        if (first.size() == 2 && IsDriveLetter(first[0]) && first[1] == u':') {
            rootDepth = 1;  // "\\?\X:"
        } else if (EqualsIgnoreAsciiCase(first, u"UNC")) {
            rootDepth = 3;  // "\\?\UNC\server\share"
        } else if (IsVolumeName(first)) {
            rootDepth = 1;  // "\\?\Volume{...}"
        } else {
            return PathVerdict::Device;  // "GLOBALROOT", "Global", "PhysicalDrive0", "pipe", ...
        }
    } else if (path.size() >= 2 && IsPathSeparator(path[0]) && IsPathSeparator(path[1])) {
        from = 2;
        rootDepth = 2;  // "server\share"
    } else {
        return PathVerdict::Relative;  // "dir", "X:dir", "\dir", "."
    }
    return ResolvedDepth(path, from, rootDepth) > rootDepth ? PathVerdict::Allowed : PathVerdict::Root;
}

bool SameLetterIgnoringAsciiCase(char16_t a, char16_t b) { return FoldAsciiUpper(a) == FoldAsciiUpper(b); }

bool SamePathText(std::u16string_view a, std::u16string_view b, SameLetter same) {
    if (a.size() != b.size()) return false;
    for (size_t k = 0; k < a.size(); ++k) {
        bool separatorA = IsPathSeparator(a[k]), separatorB = IsPathSeparator(b[k]);
        if (separatorA != separatorB) return false;
        if (!separatorA && a[k] != b[k] && !same(a[k], b[k])) return false;
    }
    return true;
}

bool StartsWithPathText(std::u16string_view text, std::u16string_view prefix) {
    return prefix.size() <= text.size() && SamePathText(Part(text, 0, prefix.size()), prefix);
}

bool SameLocation(std::u16string_view named, std::u16string_view final, SameLetter same) {
    Place a = PlaceOf(named), b = PlaceOf(final);
    return a.share == b.share && SamePathText(WithoutTrailingSeparator(a.rest), WithoutTrailingSeparator(b.rest), same);
}

bool IsEntryOfFolder(std::u16string_view folderFinal, std::u16string_view name, std::u16string_view entryFinal,
                     SameLetter same) {
    if (name.empty() || folderFinal.empty()) return false;
    const bool separated = IsPathSeparator(folderFinal.back());
    const size_t folderPart = folderFinal.size() + (separated ? 0 : 1);
    if (entryFinal.size() <= folderPart) return false;
    if (!SamePathText(Part(entryFinal, 0, folderFinal.size()), folderFinal, same)) return false;
    if (!separated && !IsPathSeparator(entryFinal[folderFinal.size()])) return false;
    std::u16string_view entry = PartFrom(entryFinal, folderPart);
    for (char16_t c : entry) {
        if (IsPathSeparator(c)) return false;
    }
    if (SamePathText(entry, name, same)) return true;
    std::u16string_view folded = name;
    while (!folded.empty() && (folded.back() == u'.' || folded.back() == u' ')) folded.remove_suffix(1);
    return !folded.empty() && folded.size() != name.size() && SamePathText(entry, folded, same);
}

bool IsLiteralPath(std::u16string_view path) { return Part(path, 0, 4) == u"\\\\?\\"; }

bool WriteLiteralForm(std::u16string_view full, char16_t* out, size_t cch) {
    std::u16string_view prefix, rest;
    if (HasDevicePrefix(full)) {
        prefix = u"\\\\?\\";
        rest = PartFrom(full, 4);
    } else if (full.size() >= 2 && IsPathSeparator(full[0]) && IsPathSeparator(full[1])) {
        prefix = u"\\\\?\\UNC\\";
        rest = PartFrom(full, 2);
    } else if (full.size() >= 3 && IsDriveLetter(full[0]) && full[1] == u':' && IsPathSeparator(full[2])) {
        prefix = u"\\\\?\\";
        rest = full;
    } else {
        return false;
    }
    if (prefix.size() + rest.size() >= cch) return false;
    size_t k = 0;
    for (char16_t c : prefix) out[k++] = c;
    for (char16_t c : rest) out[k++] = c;
    out[k] = 0;
    return true;
}

bool SplitLiteralPath(std::u16string_view path, LiteralParts& parts) {
    if (!IsLiteralPath(path) || JudgePathBelowRoot(path) != PathVerdict::Allowed) return false;
    size_t start = 4, last = 3;  // where a component starts, where the last separator stands
    for (;;) {
        size_t end = start;
        for (; end < path.size() && path[end] != u'\\'; ++end) {
            if (path[end] == u'/') return false;
        }
        std::u16string_view part = Part(path, start, end - start);
        if (part.empty() || part == u"." || part == u"..") return false;
        if (end == path.size()) break;
        last = end;
        start = end + 1;
    }
    parts.folder = Part(path, 0, last + 1);
    parts.name = PartFrom(path, last + 1);
    return true;
}

bool JoinPath(const char16_t* folder, const char16_t* name, char16_t* out, size_t cch) {
    size_t length = TextLength(folder);
    bool separator = length == 0 || IsPathSeparator(folder[length - 1]);
    return StringCchPrintfW(out, cch, separator ? u"%s%s" : u"%s\\%s", folder, name) == kSOk;
}

}  // namespace kel
