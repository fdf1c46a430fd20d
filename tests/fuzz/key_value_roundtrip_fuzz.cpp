// Write, then read: over files built from the fuzzer's bytes, with lines
// long enough that pieces fall anywhere, keys in any letter case, NULs and
// odd line ends. After a rewrite that is accepted, the key reads back as
// written and every other key reads as before, unless its entry stood on
// a line behind an entry of the key (the rest of such a line belongs to
// that entry). A rewrite is refused exactly when the text or the new line
// would not come back as they were.
#include <string>
#include <vector>

#include "files/key_value_lines.h"
#include "fuzz_input.h"

namespace {

const std::u16string kKeys[] = {u"K", u"DatabaseDropExisting", u"Key2", u"PreviousVersion", u""};

char16_t Fold(char16_t c) { return c >= u'a' && c <= u'z' ? static_cast<char16_t>(c - 32) : c; }

bool SameKey(const std::u16string& a, const std::u16string& b) {
    if (a.size() != b.size()) return false;
    for (size_t k = 0; k < a.size(); ++k) {
        if (Fold(a[k]) != Fold(b[k])) return false;
    }
    return true;
}

bool IsEntryOf(const std::u16string& piece, const std::u16string& key) {
    return piece.size() > key.size() && piece[key.size()] == u'=' && SameKey(piece.substr(0, key.size()), key);
}

// The text of the generated file and how it is stored.
struct Generated {
    std::u16string text;
    int encoding = 0;       // 0 UTF-16LE with mark, 1 without, 2 UTF-8 with mark
    bool badByte = false;   // a byte that stands for no character
};

size_t LineLength(const std::u16string& text) {
    const size_t lf = text.rfind(u'\n');
    return lf == std::u16string::npos ? text.size() : text.size() - lf - 1;
}

Generated Generate(kelfuzz::Input& in, const std::u16string& key, const std::u16string& key2) {
    Generated g;
    g.encoding = in.Byte() % 3;
    while (in.RestSize() != 0 && g.text.size() < 20000) {
        const uint8_t op = in.Byte();
        const uint8_t n = in.Byte();
        switch (op % 9) {
            case 0:
                g.text.append(n * 9u + 1, static_cast<char16_t>(u'!' + op / 9 % 90));
                break;
            case 1:
                g.text += key + u"=" + in.Text().substr(0, 12);
                break;
            case 2:
                g.text += key2 + u"=" + in.Text().substr(0, 12);
                break;
            case 3: {
                const char16_t* ends[] = {u"\n", u"\r\n", u"\r", u"\r\r\n"};
                g.text += ends[n % 4];
                break;
            }
            case 4:
                g.text.push_back(static_cast<char16_t>(n | in.Byte() << 8));
                break;
            case 5:  // the key in another letter case
                for (char16_t c : key) g.text.push_back(c >= u'A' && c <= u'Z' ? c + 32 : Fold(c));
                g.text += u"=";
                break;
            case 6: {  // up to a few characters short of the next piece boundary
                const size_t rest = kel::kKeyValuePieceChars - LineLength(g.text) % kel::kKeyValuePieceChars;
                g.text.append(rest > n % 4 ? rest - n % 4 : rest, u'-');
                break;
            }
            case 7:
                g.text.push_back(0);
                break;
            case 8:
                g.badByte = g.badByte || n % 16 == 0;
                break;
        }
    }
    return g;
}

void PutUtf8(std::vector<uint8_t>& b, uint32_t cp) {
    if (cp < 0x80) {
        b.push_back(static_cast<uint8_t>(cp));
    } else if (cp < 0x800) {
        b.push_back(static_cast<uint8_t>(0xC0 | cp >> 6));
        b.push_back(static_cast<uint8_t>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        b.push_back(static_cast<uint8_t>(0xE0 | cp >> 12));
        b.push_back(static_cast<uint8_t>(0x80 | (cp >> 6 & 0x3F)));
        b.push_back(static_cast<uint8_t>(0x80 | (cp & 0x3F)));
    } else {
        b.push_back(static_cast<uint8_t>(0xF0 | cp >> 18));
        b.push_back(static_cast<uint8_t>(0x80 | (cp >> 12 & 0x3F)));
        b.push_back(static_cast<uint8_t>(0x80 | (cp >> 6 & 0x3F)));
        b.push_back(static_cast<uint8_t>(0x80 | (cp & 0x3F)));
    }
}

// The file's bytes; exact is false when they do not give the text back
// character for character (a lone surrogate in UTF-8, a bad byte).
std::vector<uint8_t> Encode(const Generated& g, bool& exact) {
    std::vector<uint8_t> b;
    exact = !g.badByte;
    if (g.encoding == 2) {
        b = {0xEF, 0xBB, 0xBF};
        for (size_t k = 0; k < g.text.size(); ++k) {
            uint32_t cp = g.text[k];
            if (cp >= 0xD800 && cp <= 0xDBFF && k + 1 < g.text.size() && g.text[k + 1] >= 0xDC00 &&
                g.text[k + 1] <= 0xDFFF) {
                cp = 0x10000 + ((cp - 0xD800) << 10) + (g.text[++k] - 0xDC00);
            } else if (cp >= 0xD800 && cp <= 0xDFFF) {
                exact = false;  // encoded as it stands, which UTF-8 does not allow
            }
            PutUtf8(b, cp);
        }
        if (g.badByte) b.push_back(0xE9);
        return b;
    }
    if (g.encoding == 0) b = {0xFF, 0xFE};
    // Without a mark, text that starts like one would be read as one.
    if (g.encoding == 1 && !g.text.empty() && (g.text[0] == 0xFEFF || g.text[0] == 0xFFFE || g.text[0] == 0xBBEF))
        b = {0xFF, 0xFE};
    for (char16_t c : g.text) {
        b.push_back(static_cast<uint8_t>(c & 0xFF));
        b.push_back(static_cast<uint8_t>(c >> 8));
    }
    if (g.badByte) b.push_back('x');
    return b;
}

// Whether the first entry of key2 stands behind an entry of key on its
// line, by the pieces the reader sees; false when there is none.
bool EntryBehindKeyEntry(const std::u16string& text, const std::u16string& key, const std::u16string& key2) {
    std::u16string logical;
    for (size_t k = 0; k < text.size(); ++k) {
        if (text[k] == u'\r' && k + 1 < text.size() && text[k + 1] == u'\n') continue;
        logical.push_back(text[k]);
    }
    bool keyOnLine = false;
    for (size_t start = 0; start < logical.size();) {
        size_t end = start;
        while (end < logical.size() && end - start < kel::kKeyValuePieceChars) {
            if (logical[end++] == u'\n') break;
        }
        const std::u16string piece = logical.substr(start, end - start);
        start = end;
        if (IsEntryOf(piece, key2)) return keyOnLine;
        if (IsEntryOf(piece, key)) keyOnLine = true;
        if (piece.back() == u'\n') keyOnLine = false;
    }
    return false;
}

std::u16string Find(const std::vector<uint8_t>& file, const std::u16string& key, bool& found) {
    std::vector<char16_t> value(kel::kKeyValuePieceChars + 1, u'#');
    found = kel::FindKeyValue(file.data(), file.size(), key, value.data(), value.size());
    return found ? std::u16string(value.data()) : std::u16string();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    kelfuzz::Input in(data, size);
    const std::u16string& key = kKeys[in.Byte() % 5];
    const std::u16string& key2 = kKeys[in.Byte() % 5];
    std::u16string value = in.Text().substr(0, 20);
    if (in.Byte() % 8 == 0) value.append(1000, u'v');  // near and past the longest line that reads whole
    const Generated g = Generate(in, key, key2);
    bool exact;
    const std::vector<uint8_t> file = Encode(g, exact);

    const bool entryFits = key.size() + value.size() + 2 <= kel::kKeyValuePieceChars &&
                           value.find(u'\n') == std::u16string::npos;
    const size_t needed = kel::RewriteKeyValue(file.data(), file.size(), key, value, nullptr, 0);
    kelfuzz::Check((needed != 0) == (exact && entryFits), "refused exactly when something would not come back");
    if (needed == 0) return 0;
    std::vector<uint8_t> out(needed);
    kel::RewriteKeyValue(file.data(), file.size(), key, value, out.data(), out.size());

    bool found;
    kelfuzz::Check(Find(out, key, found) == value && found, "the key reads back as written");

    if (!SameKey(key, key2)) {
        bool before, after;
        const std::u16string was = Find(file, key2, before);
        const std::u16string is = Find(out, key2, after);
        if (!EntryBehindKeyEntry(g.text, key, key2)) {
            kelfuzz::Check(before == after && was == is, "another key reads as before");
        } else {
            kelfuzz::Check(!after || before, "no other key appears");
        }
    }
    return 0;
}
