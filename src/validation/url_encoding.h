// The link form of a URL: the platform escapes unsafe ASCII characters,
// then every other character goes out as UTF-8 percent triples.
#pragma once

#include <cstddef>
#include <cstdint>

namespace kel {

constexpr size_t kUrlChars = 260;         // the URL as read
constexpr size_t kEscapedUrlChars = 780;  // after the platform's escaping
constexpr size_t kEncodedUrlChars = 1560; // the encoded result

// UTF-8 of the character at text[0] (a surrogate pair is one character).
// Sets *units to the UTF-16 units taken and returns the bytes written to
// bytes (up to 4); returns 0 for a high surrogate that ends the text,
// which is left incomplete. An unpaired surrogate takes three bytes.
size_t Utf8OfCharacter(const char16_t* text, size_t* units, uint8_t* bytes);

// Copies ASCII characters of escaped and writes every other character as
// "%XX" per UTF-8 byte, into encoded (capacity cch), stopping when only the
// place of the NUL is left; a result too long is cut at cch - 1.
void PercentEncodeNonAscii(const char16_t* escaped, char16_t* encoded, size_t cch);

// Stand-ins for the characters U+0080 to U+00FF while the platform escapes
// the text: some platforms escape those as single Latin-1 bytes, which
// would break the UTF-8 form. Each one present gets a private-use
// character that the text does not hold.
struct Latin1Shield {
    char16_t standIn[128];  // 0: the character does not occur
};
void ShieldLatin1(char16_t* text, Latin1Shield& shield);
void UnshieldLatin1(char16_t* text, const Latin1Shield& shield);

}  // namespace kel
