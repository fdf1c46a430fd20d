// Version texts: the installer's three-number form of a product version,
// its four-number form in the install-parameters file, and comparing them.
#pragma once

#include <cstddef>
#include <cstdint>

namespace kel {

// Reads up to `count` unsigned numbers separated by "." from the start of
// text as "%u.%u..." does: blanks before a number are skipped, a sign is
// taken, the value wraps at 32 bits, text behind the last number is
// ignored. Returns how many numbers were read.
size_t ScanDottedNumbers(const char16_t* text, uint32_t* numbers, size_t count);

// The version text stored as "PreviousVersion" for the package's version
// (capacity cch): "%u.%u.%u" with the third number holding third * 4,096 +
// fourth becomes "%u.%u.%u.%u"; a text that does not start with three
// numbers is kept as it is, cut to 99 characters.
void PreviousVersionText(const char16_t* packageVersion, char16_t* text, size_t cch);

// -1 when text is not four numbers, 1 when reference is not; otherwise
// the order of the two as four unsigned numbers (-1, 0 or 1).
int CompareVersion(const char16_t* text, const char16_t* reference);

}  // namespace kel
