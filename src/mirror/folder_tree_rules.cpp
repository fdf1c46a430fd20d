#include "mirror/folder_tree_rules.h"

#include "runtime/path_text.h"

namespace kel {

namespace {

bool IsDriveLetter(char16_t c) { return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z'); }

// Counts the path's components from `from` on, as the system resolves
// them: empty and "." components vanish, ".." takes one back. Returns -1
// when ".." climbs above the first component.
long ResolvedDepth(std::u16string_view path, size_t from) {
    long depth = 0;
    size_t k = from;
    while (k < path.size()) {
        while (k < path.size() && IsPathSeparator(path[k])) ++k;
        size_t start = k;
        while (k < path.size() && !IsPathSeparator(path[k])) ++k;
        std::u16string_view part(path.data() + start, k - start);
        if (part.empty() || part == u".") continue;
        if (part == u"..") {
            if (--depth < 0) return -1;
            continue;
        }
        ++depth;
    }
    return depth;
}

bool FirstComponentIs(std::u16string_view path, size_t from, std::u16string_view word) {
    size_t end = from;
    while (end < path.size() && !IsPathSeparator(path[end])) ++end;
    std::u16string_view part(path.data() + from, end - from);
    if (part.size() != word.size()) return false;
    for (size_t k = 0; k < part.size(); ++k) {
        char16_t c = part[k] >= u'a' && part[k] <= u'z' ? static_cast<char16_t>(part[k] - 32) : part[k];
        if (c != word[k]) return false;
    }
    return true;
}

}  // namespace

TreeRootVerdict JudgeTreeRoot(std::u16string_view path) {
    if (path.empty()) return TreeRootVerdict::Empty;
    std::u16string_view folder = path;
    if (folder.back() == u'\\') folder.remove_suffix(1);
    if (folder.size() > kTreeFolderChars) return TreeRootVerdict::TooLong;

    // How many components the root itself takes, counted from `from`.
    size_t from = 0;
    long rootDepth = 0;
    if (path.size() >= 3 && IsDriveLetter(path[0]) && path[1] == u':' && IsPathSeparator(path[2])) {
        rootDepth = 1;  // "X:"
    } else if (path.size() >= 2 && IsPathSeparator(path[0]) && IsPathSeparator(path[1])) {
        if (path.size() >= 4 && (path[2] == u'?' || path[2] == u'.') && IsPathSeparator(path[3])) {
            from = 4;
            // "\\?\UNC\server\share" or "\\?\X:" / "\\?\Volume{...}"
            rootDepth = FirstComponentIs(path, from, u"UNC") ? 3 : 1;
        } else {
            from = 2;
            rootDepth = 2;  // "server\share"
        }
    } else {
        return TreeRootVerdict::Relative;  // "dir", "X:dir", "\dir", "."
    }
    return ResolvedDepth(path, from) > rootDepth ? TreeRootVerdict::Allowed : TreeRootVerdict::Root;
}

TreeEntry ClassifyTreeEntry(uint32_t attributes) {
    bool folder = (attributes & kAttributeDirectory) != 0;
    bool link = (attributes & kAttributeReparsePoint) != 0;
    if (folder) return link ? TreeEntry::FolderLink : TreeEntry::Folder;
    return link ? TreeEntry::FileLink : TreeEntry::File;
}

}  // namespace kel
