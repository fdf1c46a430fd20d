// The encoded-password form: "b?" and the base64 text of the value's
// UTF-16LE bytes. Plain values pass through the reader unchanged.
#pragma once

#include <cstddef>
#include <cstdint>

namespace kel {

// Characters pwdEncode needs for a value of `length` characters, NUL included.
constexpr size_t EncodedPasswordChars(size_t length) { return 2 + 4 * ((2 * length + 2) / 3) + 1; }

// Encodes plain into destination (at least EncodedPasswordChars(length)
// characters), never cut. An empty value stays empty. Returns 0: nothing
// is allocated, so the 8 of an allocation failure cannot arise.
uint32_t pwdEncode(char16_t* destination, const char16_t* plain);

// Decodes a stored value into destination (capacity characters; it must not
// overlap stored). A value without the "b?" prefix (any case) is copied
// unchanged. Returns the status of the base64 decoding (0 or 87, the
// destination keeping what was decoded), or 122 with an empty destination
// for a value whose text does not fit the destination (never read past).
uint32_t pwdDecode(size_t capacity, const char16_t* stored, char16_t* destination);

}  // namespace kel
