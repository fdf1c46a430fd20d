// The argument rules of Windows (CommandLineToArgvW), written plainly, to
// check command lines built in the core (unit tests and fuzz targets).
#pragma once

#include <string>
#include <vector>

namespace kelargv {

// The argument rules of CommandLineToArgvW: the program's path runs to the
// next quote when quoted (no escapes), else to the next blank; then 2n
// backslashes before a quote give n and the quote toggles quoting, 2n+1 give
// n and a literal quote, other backslashes are literal.
inline std::vector<std::u16string> SplitArguments(const std::u16string& line) {
    std::vector<std::u16string> args;
    size_t k = 0;
    std::u16string program;
    if (k < line.size() && line[k] == u'"') {
        ++k;
        while (k < line.size() && line[k] != u'"') program += line[k++];
        if (k < line.size()) ++k;
    } else {
        while (k < line.size() && line[k] != u' ' && line[k] != u'\t') program += line[k++];
    }
    args.push_back(program);
    for (;;) {
        while (k < line.size() && (line[k] == u' ' || line[k] == u'\t')) ++k;
        if (k >= line.size()) break;
        std::u16string arg;
        bool quoted = false;
        while (k < line.size()) {
            char16_t c = line[k];
            if (c == u'\\') {
                size_t n = 0;
                while (k < line.size() && line[k] == u'\\') ++n, ++k;
                if (k < line.size() && line[k] == u'"') {
                    arg.append(n / 2, u'\\');
                    if (n % 2) {
                        arg += u'"';
                        ++k;
                    }
                } else {
                    arg.append(n, u'\\');
                }
            } else if (c == u'"') {
                quoted = !quoted;
                ++k;
            } else if (!quoted && (c == u' ' || c == u'\t')) {
                break;
            } else {
                arg += c;
                ++k;
            }
        }
        args.push_back(arg);
    }
    return args;
}

// One argument with the raw position of each of its characters and the raw
// stretch [begin, end) it was read from.
struct RawArgument {
    std::u16string text;
    std::vector<size_t> from;
    size_t begin = 0, end = 0;
};

// How runs of double quotes are read: the C runtime's way (each unescaped
// quote toggles quoting, as SplitArguments does), or the shell's
// CommandLineToArgvW (every third quote of a run gives a literal quote).
enum class QuoteRuns { Toggle, ThirdIsLiteral };

// The arguments behind the program's path, with their raw positions.
inline std::vector<RawArgument> ReadRawArguments(const std::u16string& line, QuoteRuns rule) {
    std::vector<RawArgument> args;
    size_t k = 0;
    if (k < line.size() && line[k] == u'"') {
        ++k;
        while (k < line.size() && line[k] != u'"') ++k;
        if (k < line.size()) ++k;
    } else {
        while (k < line.size() && line[k] != u' ' && line[k] != u'\t') ++k;
    }
    for (;;) {
        while (k < line.size() && (line[k] == u' ' || line[k] == u'\t')) ++k;
        if (k >= line.size()) break;
        RawArgument arg;
        arg.begin = k;
        int quotes = 0;  // odd (Toggle) or not 0 (ThirdIsLiteral): inside quotes
        auto inside = [&] { return rule == QuoteRuns::Toggle ? quotes % 2 == 1 : quotes != 0; };
        while (k < line.size() && (inside() || (line[k] != u' ' && line[k] != u'\t'))) {
            if (line[k] == u'\\') {
                size_t n = 0, first = k;
                while (k < line.size() && line[k] == u'\\') ++n, ++k;
                bool quote = k < line.size() && line[k] == u'"';
                // Before a quote only half of them are characters of the argument.
                size_t kept = quote ? n / 2 : n;
                for (size_t b = 0; b < kept; ++b) arg.text += u'\\', arg.from.push_back(first + b);
                if (quote && n % 2 == 1) {
                    arg.text += u'"';
                    arg.from.push_back(k++);
                    if (rule == QuoteRuns::ThirdIsLiteral) {
                        for (; k < line.size() && line[k] == u'"'; ++k) {
                            if (++quotes == 3) arg.text += u'"', arg.from.push_back(k), quotes = 0;
                        }
                        if (quotes == 2) quotes = 0;
                    }
                }
                continue;
            }
            if (line[k] != u'"') {
                arg.text += line[k];
                arg.from.push_back(k++);
                continue;
            }
            ++quotes;
            ++k;
            if (rule == QuoteRuns::ThirdIsLiteral) {
                for (; k < line.size() && line[k] == u'"'; ++k) {
                    if (++quotes == 3) arg.text += u'"', arg.from.push_back(k), quotes = 0;
                }
                if (quotes == 2) quotes = 0;
            }
        }
        arg.end = k;
        args.push_back(arg);
    }
    return args;
}

}  // namespace kelargv
