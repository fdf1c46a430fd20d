// The service result file's text: free text in the key-value files'
// encoding, read whole up to 1,023 characters, and the message template
// it is shown in.
#pragma once

#include <cstddef>
#include <cstdint>

#include "text/text.h"

namespace kel {

// The buffer the result text is read into (Parts that show it use this).
constexpr size_t kResultChars = kDataChars;

// Bytes read from the file at most: the mark, then 1,022 CR LF pairs and
// one more character, each of up to four UTF-8 bytes, decode to no more
// than the 1,023 characters kept.
constexpr size_t kResultReadBytes = 3 + 2 * (kResultChars - 1) * 4 + 4;

// Decodes the first bytes of a result file into text (capacity cch, NUL
// included): FF FE or no mark is UTF-16LE, EF BB BF UTF-8; a CR directly
// before an LF is dropped. Returns false for a file that starts with FE FF,
// which counts as a file that cannot be opened. *length gets the number of
// characters stored.
bool DecodeResultText(const uint8_t* bytes, size_t count, char16_t* text, size_t cch, size_t* length);

// Replaces every "\n" (backslash, letter n) in the template by a line feed,
// in place, left to right; a replaced pair is not looked at again.
void ExpandLineBreaks(char16_t* text);

}  // namespace kel
