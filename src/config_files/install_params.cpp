#include "config_files/install_params.h"

#include "runtime/text.h"

namespace kel {

bool AsksToKeepDatabase(const char16_t* upgradeMarker, const char16_t* databaseMode) {
    return upgradeMarker[0] == 0 && !EqualsIgnoreAsciiCase(View(databaseMode), u"Custom");
}

namespace {

constexpr std::u16string_view kSecretKey = u"Password=";

size_t StripLineEnd(char16_t* line) {
    size_t n = TextLength(line);
    while (n > 0 && (line[n - 1] == u'\r' || line[n - 1] == u'\n')) line[--n] = 0;
    return n;
}

// Masks behind the first "Password=" of the n characters; false when there is none.
bool MaskBehindSecretKey(char16_t* line, size_t n) {
    // Any letter case: "password=" or "PASSWORD=" carry secrets just the same.
    for (size_t at = 0; at + kSecretKey.size() <= n; ++at) {
        if (!StartsWithIgnoreAsciiCase({line + at, n - at}, kSecretKey)) continue;
        for (size_t k = at + kSecretKey.size(); k < n; ++k) line[k] = u'*';
        return true;
    }
    return false;
}

}  // namespace

void PrepareConfigLogLine(char16_t* line) { MaskBehindSecretKey(line, StripLineEnd(line)); }

void ConfigLogMasker::Prepare(char16_t* piece) {
    size_t whole = TextLength(piece);
    bool lineEnds = whole > 0 && piece[whole - 1] == u'\n';
    size_t n = StripLineEnd(piece);
    bool secret;
    if (secretGoesOn_) {
        for (size_t k = 0; k < n; ++k) piece[k] = u'*';
        secret = true;
    } else {
        secret = MaskBehindSecretKey(piece, n);
    }
    secretGoesOn_ = secret && !lineEnds;
}

}  // namespace kel
