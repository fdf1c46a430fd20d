// The encoded-password form: "b?" and the base64 text of the value's
// UTF-16LE bytes. Plain values pass through the reader unchanged.
#pragma once

#include <cstddef>
#include <cstdint>

namespace kel {

// Characters pwdEncode needs for a value of `length` characters, NUL included.
constexpr size_t EncodedPasswordChars(size_t length) { return 2 + 4 * ((2 * length + 2) / 3) + 1; }

// Encodes plain into destination (at least EncodedPasswordChars(length)
// characters). An empty value stays empty. Returns 0 or 8.
uint32_t pwdEncode(char16_t* destination, const char16_t* plain);

// Decodes a stored value into destination (capacity characters). A value
// without the "b?" prefix (any case) is copied unchanged. Returns the
// status of the base64 decoding, 8, or 122 for a stored value too long for
// the destination.
uint32_t pwdDecode(size_t capacity, const char16_t* stored, char16_t* destination);

}  // namespace kel
