#include "mirror/folder_tree_rules.h"

#include "files/path_text.h"

namespace kel {

PathVerdict JudgeTreeRoot(std::u16string_view path) {
    std::u16string_view folder = path;
    if (!folder.empty() && IsPathSeparator(folder.back())) folder.remove_suffix(1);
    if (folder.size() > kTreeFolderChars) return PathVerdict::TooLong;
    return JudgePathBelowRoot(path);
}

TreeEntry ClassifyTreeEntry(uint32_t attributes) {
    bool folder = (attributes & kAttributeDirectory) != 0;
    bool link = (attributes & kAttributeReparsePoint) != 0;
    if (folder) return link ? TreeEntry::FolderLink : TreeEntry::Folder;
    return link ? TreeEntry::FileLink : TreeEntry::File;
}

}  // namespace kel
