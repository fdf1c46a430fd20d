// The paths of the desktop shortcut actions.
#pragma once

#include <cstddef>
#include <string_view>

namespace kel {

// folder "\" name into path (cch characters), one trailing "\" or "/" of
// folder dropped first so that both spellings give the same path.
void ShortcutPath(char16_t* path, size_t cch, const char16_t* folder, const char16_t* name);

// True for a name that stays one entry of the folder it is joined to: no
// "\" or "/", not "." or "..", and no trailing dot or blank (which the
// system strips, so that "..." would name the folder itself).
bool IsPlainFileName(std::u16string_view name);

}  // namespace kel
