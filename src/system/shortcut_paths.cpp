#include "system/shortcut_paths.h"

#include "runtime/text.h"

namespace kel {

void ShortcutPath(char16_t* path, size_t cch, const char16_t* folder, const char16_t* name) {
    std::u16string_view base = View(folder);
    if (!base.empty() && (base.back() == u'\\' || base.back() == u'/')) base.remove_suffix(1);
    StringCchPrintfW(path, cch, u"%s\\%s", base, name);
}

bool IsPlainFileName(std::u16string_view name) {
    if (name.find_first_of(u"\\/") != std::u16string_view::npos) return false;
    if (name == u"." || name == u"..") return false;
    return name.empty() || (name.back() != u'.' && name.back() != u' ');
}

}  // namespace kel
