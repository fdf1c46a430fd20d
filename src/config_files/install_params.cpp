#include "config_files/install_params.h"

#include "text/text.h"

namespace kel {

void InstallParamsPath(const char16_t* folder, char16_t (&path)[kPathChars]) {
    StringCchPrintfW(path, kPathChars, u"%s%s", folder, kInstallParamsName);
}

bool AsksToKeepDatabase(const char16_t* upgradeMarker, const char16_t* databaseMode) {
    return upgradeMarker[0] == 0 && !EqualsIgnoreAsciiCase(View(databaseMode), u"Custom");
}

namespace {

// Lower case: bytes are folded to it before they are compared.
constexpr char kSecretKey[] = "password=";
constexpr size_t kSecretKeyBytes = sizeof kSecretKey - 1;

bool IsLineEnd(char16_t c) { return c == u'\r' || c == u'\n'; }

}  // namespace

bool ConfigLogMasker::SeesKeyEnd(uint8_t byte) {
    if (byte == 0) return false;
    const char folded = static_cast<char>(byte >= 'A' && byte <= 'Z' ? byte + ('a' - 'A') : byte);
    // No start of the key recurs inside it, so a mismatch restarts the search at this byte.
    if (folded != kSecretKey[matched_]) {
        matched_ = folded == kSecretKey[0] ? 1 : 0;
        return false;
    }
    if (++matched_ < kSecretKeyBytes) return false;
    matched_ = 0;
    return true;
}

size_t ConfigLogMasker::Prepare(char16_t* piece, size_t length) {
    const bool lineEnds = length > 0 && piece[length - 1] == u'\n';
    size_t kept = length;
    while (kept > 0 && IsLineEnd(piece[kept - 1])) --kept;
    for (size_t k = 0; k < length; ++k) {
        if (!masking_) {
            const auto low = static_cast<uint8_t>(piece[k] & 0xFF);
            const auto high = static_cast<uint8_t>(piece[k] >> 8);
            if (SeesKeyEnd(low)) {
                masking_ = true;
                // The "=" alone stays; a character that also holds the next byte does not.
                if (high == 0) continue;
            } else {
                masking_ = SeesKeyEnd(high);
                continue;
            }
        }
        if (k < kept) piece[k] = u'*';
    }
    for (size_t k = kept; k < length; ++k) piece[k] = 0;
    if (lineEnds) {
        matched_ = 0;
        masking_ = false;
    }
    return kept;
}

}  // namespace kel
