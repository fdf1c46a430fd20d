#include "codec/password.h"

#include "codec/base64.h"
#include "runtime/windows_values.h"
#include "text/text.h"

namespace kel {

namespace {

constexpr char16_t kPrefix[] = u"b?";
constexpr size_t kPrefixChars = 2;

}  // namespace

uint32_t pwdEncode(char16_t* destination, const char16_t* plain) {
    destination[0] = 0;
    if (!plain || plain[0] == 0) return kErrorSuccess;
    destination[0] = kPrefix[0];
    destination[1] = kPrefix[1];
    // The whole value is encoded: the caller sized the destination by
    // EncodedPasswordChars, so the base64 text is never cut.
    b64EncodeUtf16Le(plain, TextLength(plain), destination + kPrefixChars);
    return kErrorSuccess;
}

uint32_t pwdDecode(size_t capacity, const char16_t* stored, char16_t* destination) {
    if (capacity == 0) return kErrorInsufficientBuffer;
    destination[0] = 0;
    if (!stored || stored[0] == 0) return kErrorSuccess;
    if (!StartsWithIgnoreAsciiCase(View(stored), kPrefix)) {
        // Refused rather than cut: a cut password would fail as a wrong one.
        if (TextLength(stored) >= capacity) return kErrorInsufficientBuffer;
        StringCchCopyW(destination, capacity, stored);
        return kErrorSuccess;
    }

    // The destination's own 2 x capacity bytes, zero-filled, take the
    // decoded bytes; they are then read as UTF-16LE characters in place.
    uint8_t* bytes = reinterpret_cast<uint8_t*>(destination);
    for (size_t k = 0; k < 2 * capacity; ++k) bytes[k] = 0;
    uint32_t decodedLength = static_cast<uint32_t>(2 * capacity);
    const uint32_t status = b64DecodeWide(stored + kPrefixChars, bytes, &decodedLength);
    if (status == kErrorInsufficientBuffer) {
        destination[0] = 0;
        return status;
    }
    size_t k = 0;
    for (; k < capacity; ++k) {
        const char16_t c = static_cast<char16_t>(bytes[2 * k] | bytes[2 * k + 1] << 8);
        destination[k] = c;
        if (c == 0) return status;
    }
    // No NUL inside the destination: the text is refused rather than read past its end.
    destination[0] = 0;
    return kErrorInsufficientBuffer;
}

}  // namespace kel
