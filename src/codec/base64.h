// Base64 of RFC 4648 (standard alphabet, "=" padding), encoder and decoder.
#pragma once

#include <cstddef>
#include <cstdint>

namespace kel {

// Characters of the text for `count` bytes, without the NUL.
constexpr uint32_t Base64TextLength(uint32_t count) { return 4 * ((count + 2) / 3); }

// Writes the text and its NUL when *capacity exceeds the text length; sets
// *capacity to the text length. Returns 0, 87 (no input, no bytes, no
// destination, capacity 0) or 122 (destination untouched).
uint32_t b64Encode(const uint8_t* bytes, uint32_t count, char* text, uint32_t* capacity);

// Decodes the NUL-terminated text into destination (*length bytes); sets
// *length to the number of decoded bytes. Characters outside the alphabet
// are skipped; the first "=" ends the text. Returns 0, 87 (a group left
// unfinished as the decoding rules say, or a missing argument) or 122 (the
// bytes do not fit a destination shorter than the text; nothing copied).
uint32_t b64Decode(const char* text, uint8_t* destination, uint32_t* length);

// As b64Decode, over UTF-16 text; characters outside ASCII are foreign
// characters like any other.
uint32_t b64DecodeWide(const char16_t* text, uint8_t* destination, uint32_t* length);

// The base64 text of the UTF-16LE bytes of `chars` characters of value,
// written as UTF-16 characters with a NUL behind them; the destination
// holds at least Base64TextLength(2 * chars) + 1 characters.
void b64EncodeUtf16Le(const char16_t* value, size_t chars, char16_t* text);

}  // namespace kel
