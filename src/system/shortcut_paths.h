// The paths of the desktop shortcut actions.
#pragma once

#include <cstddef>

namespace kel {

// folder "\" name into path (cch characters), one trailing "\" or "/" of
// folder dropped first so that both spellings give the same path.
void ShortcutPath(char16_t* path, size_t cch, const char16_t* folder, const char16_t* name);

}  // namespace kel
