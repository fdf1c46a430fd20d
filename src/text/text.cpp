#include "text/text.h"

#include <cmath>
#include <cstring>
#include <cwctype>

namespace kel {

namespace {

// Appends characters to a bounded buffer, remembering whether anything was
// cut. The buffer always keeps room for the terminating NUL.
class Sink {
public:
    Sink(char16_t* buffer, size_t cch) : buffer_(buffer), limit_(cch - 1) {}

    void Put(char16_t c) {
        if (length_ < limit_) {
            buffer_[length_++] = c;
        } else {
            cut_ = true;
        }
    }
    void Put(const char16_t* s, size_t n) {
        for (size_t k = 0; k < n; ++k) Put(s[k]);
    }
    void PutAscii(const char* s, size_t n) {
        for (size_t k = 0; k < n; ++k) Put(static_cast<char16_t>(static_cast<unsigned char>(s[k])));
    }
    void Repeat(char16_t c, size_t n) {
        for (size_t k = 0; k < n; ++k) Put(c);
    }
    size_t Finish() {
        buffer_[length_] = 0;
        return length_;
    }
    bool Cut() const { return cut_; }

private:
    char16_t* buffer_;
    size_t limit_;
    size_t length_ = 0;
    bool cut_ = false;
};

struct FieldFormat {
    bool left = false;
    bool zero = false;
    size_t width = 0;
    bool hasPrecision = false;
    size_t precision = 0;
    bool wide64 = false;
};

size_t Digits(uint64_t value, unsigned base, bool upper, char* out) {
    const char* table = upper ? "0123456789ABCDEF" : "0123456789abcdef";
    char reversed[24];
    size_t n = 0;
    do {
        reversed[n++] = table[value % base];
        value /= base;
    } while (value != 0);
    for (size_t k = 0; k < n; ++k) out[k] = reversed[n - 1 - k];
    return n;
}

void PutPadded(Sink& sink, const FieldFormat& field, const char* sign, const char* digits, size_t n) {
    size_t signLength = sign ? 1 : 0;
    size_t body = n + signLength;
    size_t pad = field.width > body ? field.width - body : 0;
    if (!field.left && !field.zero) sink.Repeat(u' ', pad);
    if (sign) sink.PutAscii(sign, 1);
    if (!field.left && field.zero) sink.Repeat(u'0', pad);
    sink.PutAscii(digits, n);
    if (field.left) sink.Repeat(u' ', pad);
}

void PutInteger(Sink& sink, const FieldFormat& field, const FmtArg& arg, char16_t conversion) {
    uint64_t bits = arg.u;
    if (arg.kind == FmtArg::Kind::Real) bits = static_cast<uint64_t>(static_cast<int64_t>(arg.real));
    if (!field.wide64) bits &= 0xFFFFFFFFu;  // a plain conversion reads 32 bits
    char digits[24];
    size_t n = 0;
    const char* sign = nullptr;
    if (conversion == u'd' || conversion == u'i') {
        int64_t value = field.wide64 ? static_cast<int64_t>(bits)
                                    : static_cast<int64_t>(static_cast<int32_t>(static_cast<uint32_t>(bits)));
        uint64_t magnitude = value < 0 ? 0 - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
        if (value < 0) sign = "-";
        n = Digits(magnitude, 10, false, digits);
    } else if (conversion == u'u') {
        n = Digits(bits, 10, false, digits);
    } else {
        n = Digits(bits, 16, conversion == u'X', digits);
    }
    PutPadded(sink, field, sign, digits, n);
}

// A number that holds any double times 10^40 (1,157 bits), in 32-bit words
// from the lowest.
class BigNumber {
public:
    explicit BigNumber(uint64_t value) {
        words_[0] = static_cast<uint32_t>(value);
        words_[1] = static_cast<uint32_t>(value >> 32);
        used_ = words_[1] ? 2 : words_[0] ? 1 : 0;
    }
    void MultiplyBy(uint32_t factor) {
        uint64_t carry = 0;
        for (size_t k = 0; k < used_; ++k) {
            uint64_t product = static_cast<uint64_t>(words_[k]) * factor + carry;
            words_[k] = static_cast<uint32_t>(product);
            carry = product >> 32;
        }
        if (carry) words_[used_++] = static_cast<uint32_t>(carry);
    }
    void ShiftLeft(unsigned bits) {
        for (; bits >= 32; bits -= 32) MultiplyByBase();
        for (; bits > 0; bits -= bits > 16 ? 16 : bits) MultiplyBy(1u << (bits > 16 ? 16 : bits));
    }
    // Shifts right by bits and says whether the dropped part was above,
    // at or below one half.
    int ShiftRight(unsigned bits) {
        bool half = Bit(bits - 1);
        bool below = false;
        for (unsigned k = 0; k + 1 < bits && !below; ++k) below = Bit(k);
        size_t whole = bits / 32;
        unsigned part = bits % 32;
        for (size_t k = 0; k < kWords; ++k) {
            uint64_t low = k + whole < used_ ? words_[k + whole] : 0;
            uint64_t high = k + whole + 1 < used_ ? words_[k + whole + 1] : 0;
            words_[k] = static_cast<uint32_t>(((high << 32) | low) >> part);
        }
        while (used_ > 0 && words_[used_ - 1] == 0) --used_;
        return half ? (below ? 1 : 0) : -1;
    }
    bool Odd() const { return used_ > 0 && (words_[0] & 1); }
    void Increment() {
        size_t k = 0;
        while (k < used_ && ++words_[k] == 0) ++k;
        if (k == used_) words_[used_++] = 1;
    }
    // Writes the decimal digits, most significant first; returns their count.
    size_t Decimal(char* out) {
        char reversed[kDigits];
        size_t n = 0;
        do {
            uint64_t rest = 0;
            for (size_t k = used_; k-- > 0;) {
                uint64_t part = (rest << 32) | words_[k];
                words_[k] = static_cast<uint32_t>(part / 10);
                rest = part % 10;
            }
            while (used_ > 0 && words_[used_ - 1] == 0) --used_;
            reversed[n++] = static_cast<char>('0' + rest);
        } while (used_ > 0);
        for (size_t k = 0; k < n; ++k) out[k] = reversed[n - 1 - k];
        return n;
    }

    static constexpr size_t kWords = 40;
    static constexpr size_t kDigits = 360;

private:
    void MultiplyByBase() {
        if (used_ == 0) return;
        for (size_t k = used_; k-- > 0;) words_[k + 1] = words_[k];
        words_[0] = 0;
        ++used_;
    }
    bool Bit(unsigned k) const { return k / 32 < used_ && (words_[k / 32] >> (k % 32)) & 1; }

    uint32_t words_[kWords] = {};
    size_t used_;
};

// The digits of value with precision digits after the point, rounded
// exactly (a tie to the even digit), as the C library's "%.*f" writes them;
// the sign apart. Returns the count of characters written to out.
size_t FixedDigits(double value, size_t precision, char* out) {
    uint64_t bits = 0;
    static_assert(sizeof bits == sizeof value, "an IEEE double");
    std::memcpy(&bits, &value, sizeof bits);
    unsigned exponent = static_cast<unsigned>(bits >> 52) & 0x7FF;
    uint64_t fraction = bits & ((uint64_t{1} << 52) - 1);
    if (exponent == 0x7FF) {
        std::memcpy(out, fraction ? "nan" : "inf", 3);
        return 3;
    }
    // value = mantissa * 2^power
    uint64_t mantissa = exponent ? fraction | uint64_t{1} << 52 : fraction;
    int power = (exponent ? static_cast<int>(exponent) : 1) - 1075;
    BigNumber scaled(mantissa);
    for (size_t k = 0; k < precision; ++k) scaled.MultiplyBy(10);
    if (power >= 0) {
        scaled.ShiftLeft(static_cast<unsigned>(power));
    } else {
        int dropped = scaled.ShiftRight(static_cast<unsigned>(-power));
        if (dropped > 0 || (dropped == 0 && scaled.Odd())) scaled.Increment();
    }
    char digits[BigNumber::kDigits];
    size_t n = scaled.Decimal(digits);
    size_t length = 0;
    // At least one digit before the point.
    for (size_t k = n; k < precision + 1; ++k) out[length++] = '0';
    std::memcpy(out + length, digits, n);
    length += n;
    if (precision > 0) {
        std::memmove(out + length - precision + 1, out + length - precision, precision);
        out[length - precision] = '.';
        ++length;
    }
    return length;
}

void PutReal(Sink& sink, const FieldFormat& field, const FmtArg& arg) {
    double value = arg.kind == FmtArg::Kind::Real       ? arg.real
                   : arg.kind == FmtArg::Kind::Signed   ? static_cast<double>(arg.i)
                   : arg.kind == FmtArg::Kind::Unsigned ? static_cast<double>(arg.u)
                                                        : 0.0;
    size_t precision = field.hasPrecision ? (field.precision > 40 ? 40 : field.precision) : 6;
    char text[BigNumber::kDigits + 2];
    size_t length = FixedDigits(value, precision, text);
    PutPadded(sink, field, std::signbit(value) ? "-" : nullptr, text, length);
}

void PutText(Sink& sink, const FieldFormat& field, const FmtArg& arg) {
    static const char16_t kNull[] = u"(null)";
    const char16_t* s = arg.kind == FmtArg::Kind::Text && arg.text ? arg.text : kNull;
    size_t length = 0;
    if (arg.kind == FmtArg::Kind::Text && arg.text && arg.length != static_cast<size_t>(-1)) {
        length = arg.length;
    } else {
        length = TextLength(s);
    }
    if (field.hasPrecision && field.precision < length) length = field.precision;
    size_t pad = field.width > length ? field.width - length : 0;
    if (!field.left) sink.Repeat(u' ', pad);
    sink.Put(s, length);
    if (field.left) sink.Repeat(u' ', pad);
}

}  // namespace

HResult FormatV(char16_t* buffer, size_t cch, const char16_t* format, const FmtArg* args,
                size_t count, char16_t** end, size_t* remaining) {
    if (cch == 0 || cch > kStrsafeMaxCch || buffer == nullptr) return kStrsafeInvalidParameter;
    Sink sink(buffer, cch);
    size_t next = 0;
    constexpr FmtArg kMissing(0);
    auto take = [&]() -> const FmtArg& { return next < count ? args[next++] : kMissing; };

    for (const char16_t* p = format ? format : u""; *p; ++p) {
        if (*p != u'%') {
            sink.Put(*p);
            continue;
        }
        const char16_t* start = p++;
        if (*p == u'%') {
            sink.Put(u'%');
            continue;
        }
        FieldFormat field;
        for (;; ++p) {
            if (*p == u'-') field.left = true;
            else if (*p == u'0') field.zero = true;
            else if (*p == u'+' || *p == u' ' || *p == u'#') continue;
            else break;
        }
        while (*p >= u'0' && *p <= u'9') field.width = field.width * 10 + static_cast<size_t>(*p++ - u'0');
        if (*p == u'.') {
            field.hasPrecision = true;
            ++p;
            while (*p >= u'0' && *p <= u'9') field.precision = field.precision * 10 + static_cast<size_t>(*p++ - u'0');
        }
        if (p[0] == u'I' && p[1] == u'6' && p[2] == u'4') {
            field.wide64 = true;
            p += 3;
        } else if (p[0] == u'l' && p[1] == u'l') {
            field.wide64 = true;
            p += 2;
        } else if (*p == u'l' || *p == u'h' || *p == u'w') {
            ++p;
        }
        switch (*p) {
            case u's': PutText(sink, field, take()); break;
            case u'c': {
                const FmtArg& a = take();
                sink.Put(static_cast<char16_t>(a.u));
                break;
            }
            case u'd': case u'i': case u'u': case u'x': case u'X':
                PutInteger(sink, field, take(), *p);
                break;
            case u'f': PutReal(sink, field, take()); break;
            default:
                // Not a conversion the product uses: keep the text as written.
                if (*p == 0) {
                    sink.Put(start, static_cast<size_t>(p - start));
                    --p;
                } else {
                    sink.Put(start, static_cast<size_t>(p - start + 1));
                }
                break;
        }
    }
    size_t length = sink.Finish();
    if (end) *end = buffer + length;
    if (remaining) *remaining = cch - length;
    return sink.Cut() ? kStrsafeInsufficientBuffer : kSOk;
}

HResult StringCchCopyNW(char16_t* buffer, size_t cch, const char16_t* source, size_t maximum) {
    if (cch == 0 || cch > kStrsafeMaxCch || buffer == nullptr) return kStrsafeInvalidParameter;
    size_t n = 0;
    if (source) {
        while (n < maximum && n < cch - 1 && source[n] != 0) {
            buffer[n] = source[n];
            ++n;
        }
    }
    buffer[n] = 0;
    bool cut = source && n == cch - 1 && n < maximum && source[n] != 0;
    return cut ? kStrsafeInsufficientBuffer : kSOk;
}

HResult StringCchCopyW(char16_t* buffer, size_t cch, const char16_t* source) {
    return StringCchCopyNW(buffer, cch, source, kStrsafeMaxCch);
}

size_t TextLength(const char16_t* s) {
    size_t n = 0;
    if (s) while (s[n]) ++n;
    return n;
}

char16_t FoldAsciiUpper(char16_t c) { return (c >= u'a' && c <= u'z') ? static_cast<char16_t>(c - 32) : c; }

bool EqualsIgnoreAsciiCase(std::u16string_view a, std::u16string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t k = 0; k < a.size(); ++k) {
        if (FoldAsciiUpper(a[k]) != FoldAsciiUpper(b[k])) return false;
    }
    return true;
}

bool StartsWithIgnoreAsciiCase(std::u16string_view text, std::u16string_view prefix) {
    return text.size() >= prefix.size() && EqualsIgnoreAsciiCase(Part(text, 0, prefix.size()), prefix);
}

bool IsWideAlnum(char16_t c) { return std::iswalnum(static_cast<wint_t>(c)) != 0; }
bool IsWideSpace(char16_t c) { return std::iswspace(static_cast<wint_t>(c)) != 0; }
bool IsWideAlpha(char16_t c) { return std::iswalpha(static_cast<wint_t>(c)) != 0; }
bool IsWideDigit(char16_t c) { return std::iswdigit(static_cast<wint_t>(c)) != 0; }

int DecimalDigitValue(char16_t c) {
    // The zero of each run of ten digits that wcstol accepts (measured
    // character by character under the platform's C runtime).
    static constexpr char16_t kZeros[] = {
        u'0',    0x0660, 0x06F0, 0x0966, 0x09E6, 0x0A66, 0x0AE6, 0x0B66, 0x0C66,
        0x0CE6, 0x0D66, 0x0E50, 0x0ED0, 0x0F20, 0x1040, 0x17E0, 0x1810, 0xFF10,
    };
    for (char16_t zero : kZeros) {
        if (c >= zero && c < zero + 10) return c - zero;
    }
    return -1;
}

}  // namespace kel
