#include "testers/command_line.h"

#include "text/mask.h"

namespace kel {

namespace {

// Appends one character while room is left for it and the NUL.
struct Writer {
    char16_t* out;
    size_t cch;
    size_t length = 0;

    void Put(char16_t c) {
        if (length + 1 < cch) out[length++] = c;
    }
    void Repeat(char16_t c, size_t count) {
        for (size_t k = 0; k < count; ++k) Put(c);
    }
    void End() {
        if (cch > 0) out[length < cch ? length : cch - 1] = 0;
    }
};

void Escape(std::u16string_view value, Writer& w) {
    size_t backslashes = 0;
    for (char16_t c : value) {
        if (c == u'\\') {
            ++backslashes;
            continue;
        }
        if (c == u'"') {
            w.Repeat(u'\\', 2 * backslashes + 1);
        } else {
            w.Repeat(u'\\', backslashes);
        }
        backslashes = 0;
        w.Put(c);
    }
    w.Repeat(u'\\', 2 * backslashes);
}

}  // namespace

bool NeedsQuotes(std::u16string_view value) {
    return value.empty() || value.find_first_of(u" \t\"") != std::u16string_view::npos;
}

void EscapeInQuotes(std::u16string_view value, char16_t* out, size_t cch) {
    Writer w{out, cch};
    Escape(value, w);
    w.End();
}

void QuoteArgument(std::u16string_view value, char16_t* out, size_t cch) {
    Writer w{out, cch};
    if (NeedsQuotes(value)) {
        w.Put(u'"');
        Escape(value, w);
        w.Put(u'"');
    } else {
        for (char16_t c : value) w.Put(c);
    }
    w.End();
}

void StarBody(char16_t* text) {
    size_t length = TextLength(text);
    size_t from = 0, to = length;
    if (length >= 2 && text[0] == u'"' && text[length - 1] == u'"') {
        from = 1;
        to = length - 1;
    }
    for (size_t k = from; k < to; ++k) text[k] = u'*';
}

void MaskSecretForms(char16_t* line, std::u16string_view secret) {
    MaskSecret(line, secret);
    char16_t escaped[kQuotedValueChars];
    EscapeInQuotes(secret, escaped, kQuotedValueChars);
    MaskSecret(line, View(escaped));
}

}  // namespace kel
