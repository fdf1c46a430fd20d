#include "programs/argument_mask.h"

#include <cstdint>

namespace kel {

namespace {

// How a run of double quotes is read: each unescaped quote toggles quoting
// (the C runtime's boundaries), or every third one of a run is a literal
// quote (the shell's CommandLineToArgvW).
enum class QuoteRuns { Toggle, ThirdIsLiteral };

bool IsBlank(char16_t c) { return c == u' ' || c == u'\t'; }

// Finds "PASSWORD" in a text fed one character at a time, without regard to
// ASCII case. The word repeats no part of its start, so a mismatch only has
// to look at whether it starts the word again.
class PasswordWord {
public:
    void Feed(char16_t c) {
        static constexpr char16_t kWord[] = u"PASSWORD";
        if (found_) return;
        c = FoldAsciiUpper(c);
        if (c == kWord[matched_]) {
            found_ = ++matched_ == sizeof kWord / sizeof kWord[0] - 1;
        } else {
            matched_ = c == kWord[0] ? 1 : 0;
        }
    }
    bool Found() const { return found_; }

private:
    size_t matched_ = 0;
    bool found_ = false;
};

// The text of one argument as it is read, character by character with the
// raw position each comes from: its name up to the first "=" or ":", then
// its value, whose characters are marked when the name holds "password".
class ArgumentText {
public:
    // wholeValue: the argument is the value of the option before it.
    ArgumentText(uint8_t* mark, bool wholeValue) : mark_(mark), inValue_(wholeValue) {}

    void Put(char16_t c, size_t at) {
        if (inValue_) {
            mark_[at] = 1;
            return;
        }
        if (first_) option_ = c == u'-' || c == u'/';
        first_ = false;
        if (c == u'=' || c == u':') {
            separated_ = true;
            inValue_ = word_.Found();
            return;
        }
        if (!separated_) word_.Feed(c);
    }
    // "-password" or "/password" with nothing behind it: the next argument
    // is its value.
    bool ValueFollows() const { return !separated_ && !inValue_ && option_ && word_.Found(); }

private:
    uint8_t* mark_;
    bool inValue_;
    bool first_ = true;
    bool option_ = false;
    bool separated_ = false;
    PasswordWord word_;
};

// Reads the argument that starts at `at` (no blank there); returns its end.
// Backslashes count as its text: those that only escape are masked with it.
size_t ReadArgument(const char16_t* line, size_t at, size_t n, QuoteRuns rule, ArgumentText& text) {
    size_t backslashes = 0;
    bool quoted = false;  // QuoteRuns::Toggle
    int quotes = 0;       // QuoteRuns::ThirdIsLiteral: 0 outside quotes
    size_t k = at;
    while (k < n) {
        char16_t c = line[k];
        bool inQuotes = rule == QuoteRuns::Toggle ? quoted : quotes != 0;
        if (IsBlank(c) && !inQuotes) break;
        if (c != u'"') {
            backslashes = c == u'\\' ? backslashes + 1 : 0;
            text.Put(c, k++);
            continue;
        }
        bool escaped = backslashes % 2 == 1;
        backslashes = 0;
        if (escaped) {
            text.Put(c, k);
        } else if (rule == QuoteRuns::Toggle) {
            quoted = !quoted;
        } else {
            ++quotes;
        }
        ++k;
        if (rule == QuoteRuns::Toggle) continue;
        for (; k < n && line[k] == u'"'; ++k) {
            if (++quotes == 3) {
                text.Put(u'"', k);
                quotes = 0;
            }
        }
        if (quotes == 2) quotes = 0;
    }
    return k;
}

void MarkPasswordValues(const char16_t* line, size_t n, QuoteRuns rule, uint8_t* mark) {
    size_t k = 0;
    // The program's path: to its closing quote when quoted, else to a blank.
    if (k < n && line[k] == u'"') {
        for (++k; k < n && line[k] != u'"'; ++k) {
        }
        if (k < n) ++k;
    } else {
        while (k < n && !IsBlank(line[k])) ++k;
    }
    bool valueNext = false;
    for (;;) {
        while (k < n && IsBlank(line[k])) ++k;
        if (k >= n) return;
        ArgumentText text(mark, valueNext);
        k = ReadArgument(line, k, n, rule, text);
        valueNext = !valueNext && text.ValueFollows();
    }
}

}  // namespace

void MaskPasswordArguments(char16_t (&line)[kLogChars]) {
    line[kLogChars - 1] = 0;
    size_t n = TextLength(line);
    uint8_t mark[kLogChars] = {};
    MarkPasswordValues(line, n, QuoteRuns::Toggle, mark);
    MarkPasswordValues(line, n, QuoteRuns::ThirdIsLiteral, mark);
    for (size_t k = 0; k < n; ++k) {
        if (mark[k]) line[k] = u'*';
    }
}

}  // namespace kel
