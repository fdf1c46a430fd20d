#include "programs/program_path.h"

namespace kel {

namespace {

constexpr bool IsBlank(char16_t c) { return c == u' ' || c == u'\t'; }

// The length of the program text: up to the end of the first ".exe" that
// ends a word, or 0 when there is none.
size_t ProgramLength(std::u16string_view text) {
    constexpr std::u16string_view kExe = u".exe";
    for (size_t at = 0; at + kExe.size() <= text.size(); ++at) {
        if (!EqualsIgnoreAsciiCase(Part(text, at, kExe.size()), kExe)) continue;
        const size_t end = at + kExe.size();
        if (end == text.size() || IsBlank(text[end])) return end;
    }
    return 0;
}

}  // namespace

bool QuoteProgramPath(std::u16string_view line, char16_t* out, size_t cch) {
    size_t lead = 0;
    while (lead < line.size() && IsBlank(line[lead])) ++lead;
    const size_t programEnd = lead + ProgramLength(PartFrom(line, lead));
    // A program text with a blank and no quote (one that begins the line among them).
    bool quote = true, blank = false;
    for (size_t k = lead; k < programEnd; ++k) {
        blank = blank || IsBlank(line[k]);
        quote = quote && line[k] != u'"';
    }
    quote = quote && blank;
    // The line, with a quote before its program text and one behind it.
    size_t length = 0;
    bool whole = true;
    const auto put = [&](char16_t c) {
        if (length + 1 < cch) out[length++] = c;
        else whole = false;
    };
    for (size_t k = 0; k <= line.size(); ++k) {
        if (quote && (k == lead || k == programEnd)) put(u'"');
        if (k < line.size()) put(line[k]);
    }
    if (cch > 0) out[length] = 0;
    return whole && cch > 0;
}

}  // namespace kel
