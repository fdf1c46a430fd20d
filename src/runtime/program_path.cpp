#include "runtime/program_path.h"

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
    const std::u16string_view rest = PartFrom(line, lead);
    const std::u16string_view program = Part(rest, 0, ProgramLength(rest));
    const bool quote = !rest.empty() && rest[0] != u'"' &&
                       program.find_first_of(u" \t") != std::u16string_view::npos &&
                       program.find(u'"') == std::u16string_view::npos;
    if (!quote) return StringCchPrintfW(out, cch, u"%s", line) == kSOk;
    return StringCchPrintfW(out, cch, u"%s\"%s\"%s", Part(line, 0, lead), program, PartFrom(rest, program.size())) ==
           kSOk;
}

}  // namespace kel
