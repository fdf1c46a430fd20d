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

}  // namespace kelargv
