// The syntactic rules for host names, e-mail addresses and ports that the
// dialog checks apply to what the user typed.
#pragma once

#include <string_view>

namespace kel {

// label ("." label)*, labels of letters, digits, "-" and "_" that start with
// a letter, digit or "_"; at least minimumLabels labels.
bool IsHostName(std::u16string_view text, unsigned minimumLabels);

// local "@" domain: something before the first "@", and behind it either an
// address literal "[a.b.c.d]" (numbers up to 255, scanned as "%u" does) or a
// host name of at least two labels.
bool IsEmailAddress(std::u16string_view text);

// The text converted as the C library's decimal string-to-long conversion
// does (32-bit, clamped) lies in 1..65535.
bool IsPort(std::u16string_view text);

// The decimal string-to-long conversion of a 32-bit long: leading white
// space and a sign allowed, stops at the first character that is not a
// digit (DecimalDigitValue), clamps to the range, no digits give 0.
long ToLong32(std::u16string_view text);

}  // namespace kel
