#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "log/log_rules.h"

using namespace kel;

namespace {

TEST(StartTime, ReadAsUnsigned64) {
    const struct {
        const char16_t* text;
        uint64_t time;
    } cases[] = {
        {u"133500000000000000", 133500000000000000ull},
        {u"  42", 42},
        {u"+7", 7},
        {u"12abc", 12},
        {u"", 0},
        {u"abc", 0},
        {u"18446744073709551615", 18446744073709551615ull},
        {u"99999999999999999999", 18446744073709551615ull},
    };
    for (const auto& c : cases) EXPECT_EQ(StartTimeOf(c.text), c.time);
}

struct Listed {
    const char16_t* name;
    uint64_t created;
};

std::u16string Newest(uint64_t start, const std::vector<Listed>& files) {
    NewestLog newest;
    BeginNewestLog(newest, start);
    for (const Listed& f : files) OfferLog(newest, f.name, f.created);
    return newest.name;
}

TEST(NewestLog, LatestAfterTheStartFirstListedOnATie) {
    EXPECT_EQ(Newest(0, {}), u"");
    EXPECT_EQ(Newest(0, {{u"a", 5}, {u"b", 9}, {u"c", 7}}), u"b");
    EXPECT_EQ(Newest(100, {{u"old", 50}, {u"at", 100}}), u"");
    EXPECT_EQ(Newest(100, {{u"old", 50}, {u"new", 101}}), u"new");
    EXPECT_EQ(Newest(0, {{u"first", 9}, {u"second", 9}}), u"first");
    EXPECT_EQ(Newest(0, {{u"x", 3}, {u"first", 9}, {u"second", 9}, {u"y", 8}}), u"first");
    EXPECT_EQ(Newest(0, {{u"top", UINT64_MAX}, {u"a", 5}}), u"top");
}

TEST(NewestLog, NameCutTo259) {
    std::u16string name(300, u'n');
    EXPECT_EQ(Newest(0, {{name.c_str(), 1}}), std::u16string(259, u'n'));
}

// Lead bytes of code page 932 (Shift-JIS).
class ShiftJis final : public CodePage {
public:
    bool IsLeadByte(uint8_t b) override { return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC); }
};

size_t Cut(const std::string& bytes, bool last) {
    ShiftJis codePage;
    return AnsiPieceLength(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), last, codePage);
}

TEST(AnsiPiece, NeverEndsInsideADoubleByteCharacter) {
    EXPECT_EQ(Cut("abc", false), 3u);
    EXPECT_EQ(Cut("ab\x82", false), 2u);       // ends on a lead byte
    EXPECT_EQ(Cut("ab\x82\xA0", false), 4u);   // a whole character
    EXPECT_EQ(Cut("\x82\x82", false), 2u);     // lead then a trail byte of lead value
    EXPECT_EQ(Cut("\x82\x82\x82", false), 2u); // the third starts a new character
    EXPECT_EQ(Cut("\x82", false), 0u);
    EXPECT_EQ(Cut("\xE0\x40\xE0", false), 2u);
    EXPECT_EQ(Cut("", false), 0u);
    // The last piece is converted whole, a lone lead byte included.
    EXPECT_EQ(Cut("ab\x82", true), 3u);
    EXPECT_EQ(Cut("\x82", true), 1u);
}

TEST(AnsiPiece, PiecesOfAFileCoverEveryByteOnce) {
    // 10,239-byte pieces over a text of two-byte characters after one
    // single byte: every piece boundary falls inside a character.
    std::string text = "x";
    while (text.size() < 3 * kAnsiPieceBytes) text += "\x82\xA0";
    size_t at = 0, pieces = 0;
    std::string joined;
    while (at < text.size()) {
        size_t count = std::min(kAnsiPieceBytes, text.size() - at);
        bool last = at + count == text.size();
        size_t now = Cut(text.substr(at, count), last);
        ASSERT_GT(now, 0u);
        std::string piece = text.substr(at, now);
        // A piece starts on a character: its first byte is never a trail byte.
        if (at > 0) EXPECT_NE(piece[0], '\xA0');
        joined += piece;
        at += now;
        ++pieces;
    }
    EXPECT_EQ(joined, text);
    EXPECT_GE(pieces, 3u);
}

}  // namespace
