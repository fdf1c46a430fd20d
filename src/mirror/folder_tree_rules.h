// The rules of the recursive folder removal that can be decided on values:
// which paths it refuses to empty and how it treats each kind of entry.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace kel {

// The longest folder the removal works on, without its trailing separator.
constexpr size_t kTreeFolderChars = 259;

// File attributes the removal looks at (the values of the Windows constants).
constexpr uint32_t kAttributeDirectory = 0x10;
constexpr uint32_t kAttributeReparsePoint = 0x400;

enum class TreeRootVerdict {
    Allowed,
    Empty,     // would enumerate "\*", the root of the current drive
    Relative,  // would depend on the current folder or drive
    Root,      // a drive or share root, or a path that climbs to one
    TooLong,   // would be cut to a different, shorter path
};

// Judges a path given to the removal. Absolute paths are "X:\..." and
// "\\server\share\..." (also behind "\\?\" or "\\.\"), with "\" or "/";
// a path needs at least one folder below its root once "." and ".." are
// taken into account.
TreeRootVerdict JudgeTreeRoot(std::u16string_view path);

enum class TreeEntry {
    Folder,      // emptied and removed in turn
    FolderLink,  // junction or folder symbolic link: removed itself, never entered
    File,        // deleted, read-only attribute cleared if needed
    FileLink,    // file symbolic link: deleted itself, attributes never changed
};

TreeEntry ClassifyTreeEntry(uint32_t attributes);

}  // namespace kel
