// The rules of the recursive folder removal that can be decided on values:
// which paths it refuses to empty and how it treats each kind of entry.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "files/path_text.h"
#include "runtime/windows_values.h"

namespace kel {

// The longest folder the removal works on, without its trailing separator.
constexpr size_t kTreeFolderChars = 259;

// Judges a path given to the removal: JudgePathBelowRoot, and TooLong for a
// folder of more than kTreeFolderChars without its trailing separator.
PathVerdict JudgeTreeRoot(std::u16string_view path);

enum class TreeEntry {
    Folder,      // emptied and removed in turn
    FolderLink,  // junction or folder symbolic link: removed itself, never entered
    File,        // deleted, read-only attribute cleared if needed
    FileLink,    // file symbolic link: deleted itself, attributes never changed
};

TreeEntry ClassifyTreeEntry(uint32_t attributes);

}  // namespace kel
