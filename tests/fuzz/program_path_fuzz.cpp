// The quoting of a command line's program path over any line: a line is
// changed only by two quotes around its program text, the system then reads
// exactly that text as the program, and quoting again changes nothing.
#include <string>

#include "fuzz_input.h"
#include "programs/program_path.h"

namespace {

bool IsBlank(char16_t c) { return c == u' ' || c == u'\t'; }

// A line made of the pieces the rule decides on, and any text.
std::u16string Line(kelfuzz::Input& in) {
    static const char16_t* const kPieces[] = {u" ", u"\t", u"\"", u".exe", u".EXE", u".ex", u"e", u"C:\\",
                                              u"Program Files\\", u"\\", u"x", u".exec", u"/q"};
    constexpr size_t kPieceCount = sizeof kPieces / sizeof kPieces[0];
    std::u16string line;
    const size_t count = in.Byte() % 24;
    for (size_t k = 0; k < count; ++k) {
        const uint8_t pick = in.Byte();
        line += pick < kPieceCount ? std::u16string(kPieces[pick]) : std::u16string(1, char16_t(pick));
    }
    line += in.Text();
    if (line.size() > kel::kDataChars - 1) line.resize(kel::kDataChars - 1);
    return line;
}

std::u16string Quote(const std::u16string& line, bool* whole) {
    char16_t out[kel::kQuotedLineChars];
    *whole = kel::QuoteProgramPath(line, out, kel::kQuotedLineChars);
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    kelfuzz::Input in(data, size);
    const std::u16string line = Line(in);
    bool whole = false;
    const std::u16string out = Quote(line, &whole);
    kelfuzz::Check(whole, "a line of deferred data always fits");

    // The rule, written out plainly: where the program text ends, and what it becomes.
    size_t lead = 0;
    while (lead < line.size() && IsBlank(line[lead])) ++lead;
    std::u16string folded = line.substr(lead);
    for (char16_t& c : folded) c = c >= u'A' && c <= u'Z' ? char16_t(c + 32) : c;
    size_t programEnd = 0;
    for (size_t at = folded.find(u".exe"); at != std::u16string::npos; at = folded.find(u".exe", at + 1)) {
        const size_t end = at + 4;
        if (end == folded.size() || IsBlank(folded[end])) {
            programEnd = end;
            break;
        }
    }
    const std::u16string program = line.substr(lead, programEnd);
    const bool startsQuoted = lead < line.size() && line[lead] == u'"';
    const bool hasBlank = program.find_first_of(u" \t") != std::u16string::npos;
    const bool hasQuote = program.find(u'"') != std::u16string::npos;
    const bool changes = !startsQuoted && hasBlank && !hasQuote;
    const std::u16string expected =
        changes ? line.substr(0, lead) + u"\"" + program + u"\"" + line.substr(lead + programEnd) : line;
    kelfuzz::Check(out == expected, "only the program text is put in quotes, the rest of the line stays");

    // What the system then starts: the text between the quotes, or an unquoted
    // one up to its first blank, is the whole program text.
    if (programEnd != 0 && !startsQuoted && !hasQuote) {
        std::u16string started;
        if (out[lead] == u'"') {
            started = out.substr(lead + 1, out.find(u'"', lead + 1) - lead - 1);
        } else {
            size_t end = lead;
            while (end < out.size() && !IsBlank(out[end])) ++end;
            started = out.substr(lead, end - lead);
        }
        kelfuzz::Check(started == program, "the system starts the program text, no shorter one");
    }

    bool again = false;
    kelfuzz::Check(Quote(out, &again) == out, "quoting a quoted line changes nothing");
    return 0;
}
