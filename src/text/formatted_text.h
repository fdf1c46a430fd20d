// Text from outside (a file's line, a program's answer, a typed value) put
// into an installer record. Windows Installer formats a record's template
// and the text of its fields alike: it expands "[Property]" (the deferred
// data "[CustomActionData]" too), "[%VARIABLE]", "[#file]" and "[~]", and
// drops "{...}" groups. Each "[", "]", "{" and "}" of such text therefore
// goes in as the escape "[\c]", which formatting turns back into the
// character, so the text is shown and logged as written.
#pragma once

#include <cstddef>
#include <string_view>

namespace kel {

// The length of text with its escapes.
size_t EscapedFormattedLength(std::u16string_view text);

// Writes text with its escapes into out (cch characters, NUL included).
// What does not fit is cut before the first character or escape that does
// not fit whole, so a cut never leaves half an escape.
void EscapeFormattedText(std::u16string_view text, char16_t* out, size_t cch);

}  // namespace kel
