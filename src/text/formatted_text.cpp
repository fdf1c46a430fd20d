#include "text/formatted_text.h"

namespace kel {

namespace {

constexpr size_t kEscapeChars = 4;  // "[", "\", the character, "]"

constexpr bool IsFormattingCharacter(char16_t c) { return c == u'[' || c == u']' || c == u'{' || c == u'}'; }

}  // namespace

size_t EscapedFormattedLength(std::u16string_view text) {
    size_t length = 0;
    for (char16_t c : text) length += IsFormattingCharacter(c) ? kEscapeChars : 1;
    return length;
}

void EscapeFormattedText(std::u16string_view text, char16_t* out, size_t cch) {
    if (cch == 0) return;
    size_t length = 0;
    for (char16_t c : text) {
        const bool escaped = IsFormattingCharacter(c);
        if (length + (escaped ? kEscapeChars : 1) >= cch) break;
        if (escaped) {
            out[length++] = u'[';
            out[length++] = u'\\';
            out[length++] = c;
            out[length++] = u']';
        } else {
            out[length++] = c;
        }
    }
    out[length] = 0;
}

}  // namespace kel
