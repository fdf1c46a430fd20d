#include "validation/grammar.h"

#include <cstdint>

#include "text/text.h"

namespace kel {

namespace {

bool IsLabelStart(char16_t c) { return c == u'_' || IsWideAlnum(c); }
bool IsLabelChar(char16_t c) { return c == u'-' || c == u'_' || IsWideAlnum(c); }
bool IsDigit(char16_t c) { return c >= u'0' && c <= u'9'; }

// The start of a number as the C library reads one: white space, then an
// optional sign. True for "-".
bool SkipSpaceAndSign(std::u16string_view text, size_t& at) {
    while (at < text.size() && IsWideSpace(text[at])) ++at;
    bool negative = false;
    if (at < text.size() && (text[at] == u'+' || text[at] == u'-')) {
        negative = text[at] == u'-';
        ++at;
    }
    return negative;
}

// One "%u" of the scan functions: white space skipped, an optional sign,
// at least one decimal digit. Values that do not fit are kept as "too large".
bool ScanUnsigned(std::u16string_view text, size_t& at, uint64_t& value) {
    const bool negative = SkipSpaceAndSign(text, at);
    if (at >= text.size() || !IsDigit(text[at])) return false;
    value = 0;
    bool huge = false;
    while (at < text.size() && IsDigit(text[at])) {
        value = value * 10 + static_cast<uint64_t>(text[at] - u'0');
        if (value > 0xFFFFFFFFu) huge = true;
        if (huge) value = 0x100000000u;
        ++at;
    }
    // "%u" of a negative number gives its 32-bit complement, far above 255.
    if (negative && value != 0) value = 0x100000000u - (value & 0xFFFFFFFFu);
    return true;
}

// "[%u.%u.%u.%u]%n" over the whole text.
bool IsAddressLiteral(std::u16string_view text) {
    size_t at = 0;
    if (text.empty() || text[at++] != u'[') return false;
    for (int part = 0; part < 4; ++part) {
        uint64_t value = 0;
        if (!ScanUnsigned(text, at, value) || value > 255) return false;
        char16_t expected = part < 3 ? u'.' : u']';
        if (at >= text.size() || text[at] != expected) return false;
        ++at;
    }
    return at == text.size();
}

}  // namespace

bool IsHostName(std::u16string_view text, unsigned minimumLabels) {
    unsigned labels = 0;
    size_t at = 0;
    for (;;) {
        if (at >= text.size() || !IsLabelStart(text[at])) return false;
        ++at;
        while (at < text.size() && IsLabelChar(text[at])) ++at;
        ++labels;
        if (at == text.size()) return labels >= minimumLabels;
        if (text[at] != u'.') return false;
        ++at;
    }
}

bool IsEmailAddress(std::u16string_view text) {
    size_t at = text.find(u'@');
    if (at == std::u16string_view::npos || at == 0 || at + 1 >= text.size()) return false;
    std::u16string_view domain = PartFrom(text, at + 1);
    if (domain[0] == u'[') return IsAddressLiteral(domain);
    return IsHostName(domain, 2);
}

long ToLong32(std::u16string_view text) {
    size_t at = 0;
    const bool negative = SkipSpaceAndSign(text, at);
    int64_t value = 0;
    const int64_t limit = negative ? 2147483648LL : 2147483647LL;
    for (int digit; at < text.size() && (digit = DecimalDigitValue(text[at])) >= 0;) {
        value = value * 10 + digit;
        if (value > limit) value = limit;
        ++at;
    }
    return static_cast<long>(negative ? -value : value);
}

bool IsPort(std::u16string_view text) {
    long port = ToLong32(text);
    return port >= 1 && port <= 65535;
}

}  // namespace kel
