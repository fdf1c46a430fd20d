// Putting typed values into a command line so that they never change its
// shape: the Windows argument rules (as CommandLineToArgvW reads them).
#pragma once

#include <cstddef>
#include <string_view>

#include "text/text.h"

namespace kel {

// Room for a 259-character value in its escaped and quoted form (every
// character doubled at worst, the two quotes and the NUL).
constexpr size_t kQuotedValueChars = 2 * (kPathChars - 1) + 3;

// True when the value must be quoted to stay one argument: it is empty or
// holds a blank, a tab or a double quote.
bool NeedsQuotes(std::u16string_view value);

// The value as it must stand between double quotes: each double quote
// becomes \" with the backslashes before it doubled, and backslashes at the
// end are doubled so the closing quote stays a quote. Cut to cch - 1.
void EscapeInQuotes(std::u16string_view value, char16_t* out, size_t cch);

// The value as one argument: unchanged when it needs no quotes, otherwise
// in double quotes and escaped. Cut to cch - 1.
void QuoteArgument(std::u16string_view value, char16_t* out, size_t cch);

// The form of a quoted or escaped text that may be logged: every character
// between its enclosing quotes (if any) becomes "*", so the masked line keeps
// the length and the cuts of the real one.
void StarBody(char16_t* text);

// Masks the secret on a line in every form it can stand there: as typed and
// escaped for double quotes.
void MaskSecretForms(char16_t* line, std::u16string_view secret);

}  // namespace kel
