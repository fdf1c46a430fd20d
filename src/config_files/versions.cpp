#include "config_files/versions.h"

#include "text/text.h"

namespace kel {

namespace {

constexpr size_t kVersionTextChars = 100;
constexpr uint32_t kBuildPartsPerMinor = 4096;

bool IsDigit(char16_t c) { return c >= u'0' && c <= u'9'; }

// One "%u": blanks, an optional sign, at least one digit.
bool ScanUnsigned(const char16_t*& p, uint32_t& value) {
    const char16_t* q = p;
    while (*q && IsWideSpace(*q)) ++q;
    bool negative = false;
    if (*q == u'+' || *q == u'-') negative = *q++ == u'-';
    if (!IsDigit(*q)) return false;
    uint32_t v = 0;
    while (IsDigit(*q)) v = v * 10u + static_cast<uint32_t>(*q++ - u'0');
    value = negative ? 0u - v : v;
    p = q;
    return true;
}

}  // namespace

size_t ScanDottedNumbers(const char16_t* text, uint32_t* numbers, size_t count) {
    if (text == nullptr) return 0;
    const char16_t* p = text;
    size_t got = 0;
    while (got < count) {
        if (got > 0) {
            if (*p != u'.') break;
            ++p;
        }
        if (!ScanUnsigned(p, numbers[got])) break;
        ++got;
    }
    return got;
}

void PreviousVersionText(const char16_t* packageVersion, char16_t* text, size_t cch) {
    char16_t kept[kVersionTextChars];
    StringCchCopyW(kept, kVersionTextChars, packageVersion);
    uint32_t n[3];
    if (ScanDottedNumbers(kept, n, 3) == 3) {
        StringCchPrintfW(text, cch < kVersionTextChars ? cch : kVersionTextChars, u"%u.%u.%u.%u", n[0], n[1],
                         n[2] / kBuildPartsPerMinor, n[2] % kBuildPartsPerMinor);
    } else {
        StringCchCopyW(text, cch < kVersionTextChars ? cch : kVersionTextChars, kept);
    }
}

int CompareVersion(const char16_t* text, const char16_t* reference) {
    uint32_t a[4], b[4];
    if (ScanDottedNumbers(text, a, 4) != 4) return -1;
    if (ScanDottedNumbers(reference, b, 4) != 4) return 1;
    for (size_t k = 0; k < 4; ++k) {
        if (a[k] != b[k]) return a[k] < b[k] ? -1 : 1;
    }
    return 0;
}

}  // namespace kel
