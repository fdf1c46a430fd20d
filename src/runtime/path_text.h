// Small rules of path text shared by every subsystem. Each name says which
// separators it knows: "Separator" means "\" or "/" (the system takes both),
// "Backslash" means "\" only.
#pragma once

namespace kel {

// "\" or "/".
constexpr bool IsPathSeparator(char16_t c) { return c == u'\\' || c == u'/'; }

// Removes one trailing "\" or "/" (one only) from a path, in place.
void RemoveTrailingSeparator(char16_t* path);

// Removes one trailing "\" (one only) from a path, in place; "/" stays.
void RemoveTrailingBackslash(char16_t* path);

}  // namespace kel
