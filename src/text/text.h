// Bounded UTF-16 text: the fixed capacities, the formatter with Windows
// semantics, and the strsafe-style copy and print operations.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace kel {

// Capacities in characters, terminating NUL included; the cuts they cause
// are part of the behaviour.
constexpr size_t kPathChars = 260;
constexpr size_t kDataChars = 1024;
constexpr size_t kLogChars = 10240;

// Result codes of the bounded operations (HRESULTs of strsafe).
using HResult = int32_t;
constexpr HResult kSOk = 0;
constexpr HResult kStrsafeInsufficientBuffer = static_cast<HResult>(0x8007007A);
constexpr HResult kStrsafeInvalidParameter = static_cast<HResult>(0x80070057);
constexpr size_t kStrsafeMaxCch = 2147483647;

// One formatting argument. Built implicitly from the types that product
// formats use, so a mismatch between a conversion and its argument prints
// something harmless instead of reading the wrong type.
struct FmtArg {
    enum class Kind { Text, Unsigned, Signed, Real } kind;
    const char16_t* text = nullptr;  // NUL-terminated unless length given
    size_t length = static_cast<size_t>(-1);
    uint64_t u = 0;
    int64_t i = 0;
    double real = 0;

    constexpr FmtArg(const char16_t* s) : kind(Kind::Text), text(s) {}
    constexpr FmtArg(std::u16string_view s) : kind(Kind::Text), text(s.data()), length(s.size()) {}
    constexpr FmtArg(unsigned int v) : kind(Kind::Unsigned), u(v), i(static_cast<int64_t>(v)) {}
    constexpr FmtArg(unsigned long v) : kind(Kind::Unsigned), u(v), i(static_cast<int64_t>(v)) {}
    constexpr FmtArg(unsigned long long v) : kind(Kind::Unsigned), u(v), i(static_cast<int64_t>(v)) {}
    constexpr FmtArg(int v) : kind(Kind::Signed), u(static_cast<uint32_t>(v)), i(v) {}
    constexpr FmtArg(long v) : kind(Kind::Signed), u(static_cast<uint32_t>(v)), i(v) {}
    constexpr FmtArg(long long v) : kind(Kind::Signed), u(static_cast<uint64_t>(v)), i(v) {}
    constexpr FmtArg(double v) : kind(Kind::Real), real(v) {}
};

// Formats into buffer (capacity cch, NUL included). Conversions: %s %c %u
// %d %i %x %X with flags "-0", width, precision and the size prefixes
// I64/ll/l/h, %f with precision, %%. Text is cut to cch - 1 characters.
// Returns the bounded-operation result code.
HResult FormatV(char16_t* buffer, size_t cch, const char16_t* format, const FmtArg* args,
                size_t count, char16_t** end = nullptr, size_t* remaining = nullptr);

template <typename... A>
HResult StringCchPrintfW(char16_t* buffer, size_t cch, const char16_t* format, const A&... args) {
    const FmtArg list[] = {FmtArg(args)..., FmtArg(0)};
    return FormatV(buffer, cch, format, list, sizeof...(A));
}

// As StringCchPrintfW, and gives back the position of the terminating NUL
// and the capacity left behind it, so that calls append to one buffer.
// Only flags 0 are supported.
template <typename... A>
HResult StringCchPrintfExW(char16_t* buffer, size_t cch, char16_t** end, size_t* remaining,
                           uint32_t flags, const char16_t* format, const A&... args) {
    if (flags != 0) return kStrsafeInvalidParameter;
    const FmtArg list[] = {FmtArg(args)..., FmtArg(0)};
    return FormatV(buffer, cch, format, list, sizeof...(A), end, remaining);
}

HResult StringCchCopyNW(char16_t* buffer, size_t cch, const char16_t* source, size_t maximum);
HResult StringCchCopyW(char16_t* buffer, size_t cch, const char16_t* source);

// Length up to the NUL.
size_t TextLength(const char16_t* s);
inline std::u16string_view View(const char16_t* s) { return {s, TextLength(s)}; }

// The count characters of text from from on, a range the caller keeps
// inside text. Unlike substr it cannot throw, which keeps the C++ run
// time's exception machinery out of the DLL.
inline std::u16string_view Part(std::u16string_view text, size_t from, size_t count) {
    return {text.data() + from, count};
}
// The rest of text from from on (from at most its size).
inline std::u16string_view PartFrom(std::u16string_view text, size_t from) {
    return Part(text, from, text.size() - from);
}

// True when text holds a CR or an LF: written into a line-based file it
// would end its line there and start another.
inline bool HoldsLineBreak(std::u16string_view text) {
    return text.find_first_of(u"\r\n") != std::u16string_view::npos;
}

// ASCII case folding for A to Z only; other characters compare as they are.
char16_t FoldAsciiUpper(char16_t c);
bool EqualsIgnoreAsciiCase(std::u16string_view a, std::u16string_view b);
bool StartsWithIgnoreAsciiCase(std::u16string_view text, std::u16string_view prefix);

// The one wide-character classification of the product (iswalnum of the
// C library, so that non-ASCII letters count as letters as on Windows).
bool IsWideAlnum(char16_t c);
bool IsWideSpace(char16_t c);
bool IsWideAlpha(char16_t c);
bool IsWideDigit(char16_t c);

// The value 0 to 9 of a decimal digit as the Windows C runtime's wide
// string-to-number conversions take it (ASCII and the other scripts'
// digits, fullwidth ones included), or -1 for any other character.
int DecimalDigitValue(char16_t c);

}  // namespace kel
