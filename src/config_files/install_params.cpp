#include "config_files/install_params.h"

#include "runtime/text.h"

namespace kel {

bool AsksToKeepDatabase(const char16_t* upgradeMarker, const char16_t* databaseMode) {
    return upgradeMarker[0] == 0 && !EqualsIgnoreAsciiCase(View(databaseMode), u"Custom");
}

void PrepareConfigLogLine(char16_t* line) {
    size_t n = TextLength(line);
    while (n > 0 && (line[n - 1] == u'\r' || line[n - 1] == u'\n')) line[--n] = 0;
    constexpr std::u16string_view kSecretKey = u"Password=";
    // Any letter case: "password=" or "PASSWORD=" carry secrets just the same.
    for (size_t at = 0; at + kSecretKey.size() <= n; ++at) {
        if (!StartsWithIgnoreAsciiCase({line + at, n - at}, kSecretKey)) continue;
        for (size_t k = at + kSecretKey.size(); k < n; ++k) line[k] = u'*';
        return;
    }
}

}  // namespace kel
