#include "testers/test_outcome.h"

#include "files/key_value_lines.h"
#include "testers/command_line.h"

namespace kel {

void TestOutcome::Append(const char16_t* text) {
    size_t length = TextLength(message);
    StringCchCopyW(message + length, kDataChars - length, text);
}

void TestOutcome::Set(const char16_t* text, const char16_t* newType) {
    StringCchCopyW(message, kDataChars, text);
    type = newType;
}

namespace {

// Stars in value every occurrence of secret in original, the value's text
// before any masking: one secret masked first must not hide another that
// overlaps it.
void StarOccurrences(std::u16string_view original, std::u16string_view secret, char16_t* value) {
    for (size_t at = original.find(secret); at != std::u16string_view::npos; at = original.find(secret, at + 1)) {
        for (size_t k = 0; k < secret.size(); ++k) value[at + k] = u'*';
    }
}

// Stars the end of original where it is tail.
bool StarTail(std::u16string_view original, std::u16string_view tail, char16_t* value) {
    if (tail.empty() || tail.size() > original.size() || PartFrom(original, original.size() - tail.size()) != tail)
        return false;
    for (size_t c = original.size() - tail.size(); c < original.size(); ++c) value[c] = u'*';
    return true;
}

// Stars the secret's first line where it ends original: the result file's
// lines end at a line feed, so a quoted secret that holds one is cut there.
void StarFirstLine(std::u16string_view original, std::u16string_view secret, char16_t* value) {
    const size_t feed = secret.find(u'\n');
    if (feed == std::u16string_view::npos) return;
    const size_t length = feed != 0 && secret[feed - 1] == u'\r' ? feed - 1 : feed;
    StarTail(original, Part(secret, 0, length), value);
}

// Stars the longest start of secret (shorter than all of it) that ends original.
void StarCutSecret(std::u16string_view original, std::u16string_view secret, char16_t* value) {
    for (size_t k = secret.size() - 1; k > 0; --k)
        if (StarTail(original, Part(secret, 0, k), value)) return;
}

}  // namespace

void MaskTesterAnswer(char16_t* value, size_t cch, std::u16string_view key, const TesterSecrets& secrets) {
    char16_t copy[kDataChars];
    StringCchCopyW(copy, kDataChars, value);
    const std::u16string_view original = View(copy);
    // A value that filled its buffer, or the whole first piece of a longer line, may go on behind.
    const bool mayBeCut = original.size() + 1 >= cch || key.size() + 1 + original.size() >= kKeyValuePieceChars;
    for (std::u16string_view secret : secrets.secret) {
        if (secret.empty()) continue;
        char16_t escaped[kQuotedValueChars];
        EscapeInQuotes(secret, escaped, kQuotedValueChars);
        StarOccurrences(original, secret, value);
        StarOccurrences(original, View(escaped), value);
        StarFirstLine(original, secret, value);
        if (mayBeCut) StarCutSecret(original, secret, value);
    }
}

void ComposeCannotTest(const char16_t* prefix, const char16_t* systemText, TestOutcome& outcome) {
    outcome.Set(prefix, kTypeError);
    if (systemText[0] != 0) {
        outcome.Append(u"\n");
        outcome.Append(systemText);
    }
}

}  // namespace kel
