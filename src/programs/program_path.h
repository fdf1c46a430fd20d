// The program at the start of a command line that the actions start or
// register as a service. Unquoted, a path with a blank is read by the
// system blank by blank: "C:\Program Files\My App\svc.exe" first tries
// "C:\Program.exe", then "C:\Program Files\My.exe", and runs whichever
// exists.
#pragma once

#include <cstddef>
#include <string_view>

#include "text/text.h"

namespace kel {

// Room for a line of deferred data with its program path put in quotes.
constexpr size_t kQuotedLineChars = kDataChars + 2;

// Copies line into out (cch characters, NUL included) with its program
// path quoted: where the line, behind any leading blanks and tabs, does not
// begin with a double quote and the text up to the first ".exe" (letters in
// any case) that ends a word (the end of the line, a blank or a tab follows)
// holds a blank or a tab, that text is put in double quotes. Every other
// line, and one whose program text holds a double quote, is copied as it
// is. False when out could not hold the result (it is then cut).
bool QuoteProgramPath(std::u16string_view line, char16_t* out, size_t cch);

// A line of deferred data (at most kDataChars - 1 characters, so it always
// fits), quoted so: the text to start or register.
struct QuotedCommandLine {
    char16_t text[kQuotedLineChars];
    explicit QuotedCommandLine(const char16_t* line) { QuoteProgramPath(View(line), text, kQuotedLineChars); }
};

}  // namespace kel
