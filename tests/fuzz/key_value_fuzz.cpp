// The key-value line reader and rewriter over any file bytes: no access
// out of bounds, both follow the plain rules written out here, the measured
// size is the written size, the key reads back as written, and a second
// rewrite changes nothing.
#include <string>
#include <vector>

#include "files/key_value_lines.h"
#include "fuzz_input.h"

namespace {

// The file's text written plainly: decoded whole by its mark; exact is
// false when some byte stands for no character.
std::u16string Decode(const std::vector<uint8_t>& b, bool& exact) {
    exact = true;
    std::u16string text;
    size_t k = 0;
    if (b.size() >= 3 && b[0] == 0xEF && b[1] == 0xBB && b[2] == 0xBF) {
        for (k = 3; k < b.size();) {
            const uint8_t lead = b[k];
            size_t more = lead < 0x80 ? 0 : lead >= 0xC2 && lead <= 0xDF ? 1 : lead >= 0xE0 && lead <= 0xEF ? 2
                                        : lead >= 0xF0 && lead <= 0xF4 ? 3 : 9;
            uint32_t cp = more == 0 ? lead : more == 1 ? lead & 0x1F : more == 2 ? lead & 0x0F : lead & 0x07;
            bool ok = more != 9 && b.size() - k - 1 >= more;
            for (size_t m = 1; ok && m <= more; ++m) {
                ok = (b[k + m] & 0xC0) == 0x80;
                cp = cp << 6 | (b[k + m] & 0x3F);
            }
            const uint32_t minimum = more == 1 ? 0x80 : more == 2 ? 0x800 : more == 3 ? 0x10000 : 0;
            if (ok && (cp < minimum || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))) ok = false;
            if (!ok) {
                exact = false;
                text.push_back(0xFFFD);
                ++k;
                continue;
            }
            k += 1 + more;
            if (cp < 0x10000) {
                text.push_back(static_cast<char16_t>(cp));
            } else {
                text.push_back(static_cast<char16_t>(0xD800 + ((cp - 0x10000) >> 10)));
                text.push_back(static_cast<char16_t>(0xDC00 + ((cp - 0x10000) & 0x3FF)));
            }
        }
        return text;
    }
    if (b.size() >= 2 && b[0] == 0xFF && b[1] == 0xFE) k = 2;
    for (; k + 1 < b.size(); k += 2) text.push_back(static_cast<char16_t>(b[k] | b[k + 1] << 8));
    if (k != b.size()) exact = false;
    return text;
}

bool IsEntryOf(const std::u16string& line, const std::u16string& key) {
    if (line.size() < key.size() + 1 || line[key.size()] != u'=') return false;
    for (size_t k = 0; k < key.size(); ++k) {
        char16_t a = line[k], b = key[k];
        if (a >= u'a' && a <= u'z') a = static_cast<char16_t>(a - 32);
        if (b >= u'a' && b <= u'z') b = static_cast<char16_t>(b - 32);
        if (a != b) return false;
    }
    return true;
}

// The reader's rules: CR LF read as LF, pieces of 1,023 characters, the
// first piece that is an entry, the value up to a NUL.
bool ReferenceFind(const std::u16string& text, const std::u16string& key, std::u16string& value) {
    std::u16string logical;
    for (size_t k = 0; k < text.size(); ++k) {
        if (text[k] == u'\r' && k + 1 < text.size() && text[k + 1] == u'\n') continue;
        logical.push_back(text[k]);
    }
    for (size_t start = 0; start < logical.size();) {
        size_t end = start;
        while (end < logical.size() && end - start < kel::kKeyValuePieceChars) {
            if (logical[end++] == u'\n') break;
        }
        std::u16string piece = logical.substr(start, end - start);
        start = end;
        if (!IsEntryOf(piece, key)) continue;
        if (!piece.empty() && piece.back() == u'\n') piece.pop_back();
        value = piece.substr(key.size() + 1);
        value = value.substr(0, value.find(char16_t(0)));
        return true;
    }
    return false;
}

// The writer's rules: lines split at LF, the CR before an LF dropped, each
// line cut at its first piece that is an entry of the key (a line whose
// first piece is one goes whole), every line with CR LF, the key's line last.
std::u16string ReferenceRewrite(const std::u16string& text, const std::u16string& key, const std::u16string& value) {
    std::u16string out(1, char16_t(0xFEFF));
    for (size_t start = 0; start < text.size();) {
        size_t lf = text.find(u'\n', start);
        const bool hasLf = lf != std::u16string::npos;
        size_t end = hasLf ? lf : text.size();
        std::u16string line = text.substr(start, end - start);
        if (hasLf && !line.empty() && line.back() == u'\r') line.pop_back();
        start = hasLf ? lf + 1 : text.size();
        const std::u16string read = hasLf ? line + u"\n" : line;  // as the pieces hold it
        size_t keep = std::u16string::npos;
        for (size_t at = 0; at < read.size(); at += kel::kKeyValuePieceChars) {
            if (IsEntryOf(read.substr(at, kel::kKeyValuePieceChars), key)) {
                keep = at;
                break;
            }
        }
        if (keep != 0) out += line.substr(0, keep) + u"\r\n";
    }
    return out + key + u"=" + value + u"\r\n";
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    kelfuzz::Input in(data, size);
    const size_t cch = in.Byte() % 40;
    const std::u16string key = in.Text().substr(0, 8);
    const std::u16string value = in.Text().substr(0, 16);
    std::vector<uint8_t> file(in.Rest(), in.Rest() + in.RestSize());

    std::vector<char16_t> result(cch == 0 ? 1 : cch, u'#');
    const bool found = kel::FindKeyValue(file.data(), file.size(), key, result.data(), cch);
    if (found && cch != 0) {
        bool terminated = false;
        for (char16_t c : result) terminated = terminated || c == 0;
        kelfuzz::Check(terminated, "the value ends inside the buffer");
    }

    if (kel::IsKeyValueText(file.data(), file.size())) {
        std::u16string expected;
        bool exactText;
        const bool expectFound = ReferenceFind(Decode(file, exactText), key, expected);
        kelfuzz::Check(found == expectFound, "found as the plain rules find it");
        if (found && cch != 0) {
            const std::u16string cut = expected.substr(0, cch - 1);
            kelfuzz::Check(std::u16string(result.data()) == cut, "the value the plain rules give");
        }
    }

    const size_t needed = kel::RewriteKeyValue(file.data(), file.size(), key, value, nullptr, 0);
    bool exact;
    const std::u16string text = Decode(file, exact);
    const bool entryFits = key.size() + value.size() + 2 <= kel::kKeyValuePieceChars &&
                           key.find(u'\n') == key.npos && value.find(u'\n') == value.npos;
    const bool accepted = kel::IsKeyValueText(file.data(), file.size()) && exact && entryFits;
    kelfuzz::Check((needed != 0) == accepted, "rewritten exactly when the text and the new line come back");
    kelfuzz::Check((kel::KeyValueRewriteError(file.data(), file.size(), key, value) == 0) == accepted,
                   "the refusal names the same files");
    if (!accepted) return 0;
    std::vector<uint8_t> out(needed);
    kelfuzz::Check(kel::RewriteKeyValue(file.data(), file.size(), key, value, out.data(), out.size()) == needed,
                   "the measured size is the written size");
    const std::u16string expectedText = ReferenceRewrite(text, key, value);
    kelfuzz::Check(out.size() == 2 * expectedText.size(), "the size of the plain rewrite");
    for (size_t k = 0; k < expectedText.size(); ++k) {
        kelfuzz::Check(out[2 * k] == (expectedText[k] & 0xFF) && out[2 * k + 1] == (expectedText[k] >> 8),
                       "the bytes of the plain rewrite");
    }
    std::vector<uint8_t> small(needed / 2);
    kel::RewriteKeyValue(file.data(), file.size(), key, value, small.data(), small.size());

    std::vector<char16_t> back(value.size() + 1);
    kelfuzz::Check(kel::FindKeyValue(out.data(), out.size(), key, back.data(), back.size()) &&
                       std::u16string(back.data()) == value,
                   "the key reads back as written");
    const size_t again = kel::RewriteKeyValue(out.data(), out.size(), key, value, nullptr, 0);
    std::vector<uint8_t> twice(again);
    kel::RewriteKeyValue(out.data(), out.size(), key, value, twice.data(), twice.size());
    kelfuzz::Check(twice == out, "a second rewrite with the same value changes nothing");
    return 0;
}
