#include "system/shortcut_paths.h"

#include "files/path_text.h"
#include "text/text.h"

namespace kel {

void ShortcutPath(char16_t* path, size_t cch, const char16_t* folder, const char16_t* name) {
    std::u16string_view base = View(folder);
    if (!base.empty() && (base.back() == u'\\' || base.back() == u'/')) base.remove_suffix(1);
    StringCchPrintfW(path, cch, u"%s\\%s", base, name);
}

bool IsPlainFileName(std::u16string_view name) {
    // "." and ".." end in a dot too.
    if (!name.empty() && (name.back() == u'.' || name.back() == u' ')) return false;
    for (char16_t c : name)
        if (IsPathSeparator(c)) return false;
    return true;
}

}  // namespace kel
