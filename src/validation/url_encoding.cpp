#include "validation/url_encoding.h"

#include "text/text.h"

namespace kel {

namespace {

constexpr char16_t kLatin1First = 0x80;
constexpr char16_t kLatin1Last = 0xFF;
constexpr char16_t kPrivateFirst = 0xE000;
constexpr char16_t kPrivateLast = 0xF8FF;

bool IsHigh(char16_t c) { return c >= 0xD800 && c <= 0xDBFF; }
bool IsLow(char16_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

bool Holds(const char16_t* text, char16_t c) {
    for (const char16_t* p = text; *p; ++p) {
        if (*p == c) return true;
    }
    return false;
}

}  // namespace

size_t Utf8OfCharacter(const char16_t* text, size_t* units, uint8_t* bytes) {
    uint32_t code = text[0];
    *units = 1;
    if (IsHigh(text[0])) {
        if (text[1] == 0) return 0;
        if (IsLow(text[1])) {
            code = 0x10000 + ((code - 0xD800) << 10) + (text[1] - 0xDC00u);
            *units = 2;
        }
    }
    if (code < 0x80) {
        bytes[0] = static_cast<uint8_t>(code);
        return 1;
    }
    if (code < 0x800) {
        bytes[0] = static_cast<uint8_t>(0xC0 | (code >> 6));
        bytes[1] = static_cast<uint8_t>(0x80 | (code & 0x3F));
        return 2;
    }
    if (code < 0x10000) {
        bytes[0] = static_cast<uint8_t>(0xE0 | (code >> 12));
        bytes[1] = static_cast<uint8_t>(0x80 | ((code >> 6) & 0x3F));
        bytes[2] = static_cast<uint8_t>(0x80 | (code & 0x3F));
        return 3;
    }
    bytes[0] = static_cast<uint8_t>(0xF0 | (code >> 18));
    bytes[1] = static_cast<uint8_t>(0x80 | ((code >> 12) & 0x3F));
    bytes[2] = static_cast<uint8_t>(0x80 | ((code >> 6) & 0x3F));
    bytes[3] = static_cast<uint8_t>(0x80 | (code & 0x3F));
    return 4;
}

void PercentEncodeNonAscii(const char16_t* escaped, char16_t* encoded, size_t cch) {
    if (cch == 0) return;
    encoded[0] = 0;
    char16_t* end = encoded;
    size_t remaining = cch;
    const char16_t* p = escaped;
    while (*p && remaining > 1) {
        size_t units = 1;
        uint8_t bytes[4];
        size_t n = Utf8OfCharacter(p, &units, bytes);
        if (n == 0) break;  // a high surrogate at the end waits for its pair
        if (n == 1) {
            *end++ = *p;
            *end = 0;
            --remaining;
        } else {
            for (size_t k = 0; k < n; ++k) {
                StringCchPrintfExW(end, remaining, &end, &remaining, 0, u"%%%X", static_cast<unsigned>(bytes[k]));
            }
        }
        p += units;
    }
}

void ShieldLatin1(char16_t* text, Latin1Shield& shield) {
    for (char16_t& s : shield.standIn) s = 0;
    char16_t next = kPrivateFirst;
    for (char16_t* p = text; *p; ++p) {
        if (*p < kLatin1First || *p > kLatin1Last) continue;
        char16_t& standIn = shield.standIn[*p - kLatin1First];
        if (standIn == 0) {
            // At most 259 characters are in the text, so a free one is near.
            while (next < kPrivateLast && Holds(text, next)) ++next;
            standIn = next++;
        }
        *p = standIn;
    }
}

void UnshieldLatin1(char16_t* text, const Latin1Shield& shield) {
    for (char16_t* p = text; *p; ++p) {
        if (*p < kPrivateFirst || *p > kPrivateLast) continue;
        for (size_t k = 0; k < 128; ++k) {
            if (shield.standIn[k] == *p) {
                *p = static_cast<char16_t>(kLatin1First + k);
                break;
            }
        }
    }
}

}  // namespace kel
