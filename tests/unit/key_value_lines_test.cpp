// The key-value line model over file bytes: finding a key, rewriting a file.
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "files/key_value_lines.h"

namespace {

using Bytes = std::vector<uint8_t>;

Bytes Utf16(const std::u16string& text, bool mark = true) {
    Bytes b;
    if (mark) b = {0xFF, 0xFE};
    for (char16_t c : text) {
        b.push_back(static_cast<uint8_t>(c & 0xFF));
        b.push_back(static_cast<uint8_t>(c >> 8));
    }
    return b;
}

Bytes Utf8(const std::string& text, bool mark = true) {
    Bytes b;
    if (mark) b = {0xEF, 0xBB, 0xBF};
    b.insert(b.end(), text.begin(), text.end());
    return b;
}

// The value found, or "<none>".
std::u16string Find(const Bytes& file, const std::u16string& key, size_t cch = 1100) {
    std::u16string result(cch, u'#');
    if (!kel::FindKeyValue(file.data(), file.size(), key, result.data(), cch)) return u"<none>";
    return result.c_str();
}

std::u16string Rewrite(const Bytes& file, const std::u16string& key, const std::u16string& value) {
    const size_t size = kel::RewriteKeyValue(file.data(), file.size(), key, value, nullptr, 0);
    EXPECT_NE(size, 0u);
    Bytes out(size);
    EXPECT_EQ(kel::RewriteKeyValue(file.data(), file.size(), key, value, out.data(), out.size()), size);
    EXPECT_EQ(size % 2, 0u);
    EXPECT_GE(size, 2u);
    EXPECT_EQ(out[0], 0xFF);
    EXPECT_EQ(out[1], 0xFE);
    std::u16string text;
    for (size_t k = 2; k + 1 < size; k += 2) text.push_back(static_cast<char16_t>(out[k] | out[k + 1] << 8));
    return text;
}

struct FindCase {
    const char16_t* text;
    const char16_t* key;
    const char16_t* value;
};

TEST(FindKeyValue, MatchesTheKeyAtTheLineStartOnly) {
    const FindCase cases[] = {
        {u"Port=1433\r\nHost=db\r\n", u"Host", u"db"},
        {u"host=first\r\nHOST=second\r\n", u"Host", u"first"},  // the first entry, A to Z without case
        {u" Host=x\r\nHost =y\r\n", u"Host", u"<none>"},         // no blanks skipped
        {u"Host=last line", u"Host", u"last line"},             // no line end at the end
        {u"Host=\r\n", u"Host", u""},                           // empty, not the default
        {u"Host=a=b=c\r\n", u"Host", u"a=b=c"},                 // "=" in the value
        {u"Host= spaced \r\n", u"Host", u" spaced "},           // not trimmed
        {u"Host=\"q\"\r\n", u"Host", u"\"q\""},                 // not unquoted
        {u"Host=lf only\nNext=1\n", u"Next", u"1"},
        {u"Host=a\rb\r\r\n", u"Host", u"a\rb\r"},               // only the CR before the LF ends the line
        {u"Hostname=x\r\n", u"Host", u"<none>"},
        {u"Host\r\n=x\r\n", u"Host", u"<none>"},
        {u"\u00c4rger=1\r\n\u00e4rger=2\r\n", u"\u00e4rger", u"2"},  // only A to Z fold
        {u"", u"Host", u"<none>"},
    };
    for (size_t k = 0; k < std::size(cases); ++k)
        EXPECT_EQ(Find(Utf16(cases[k].text), cases[k].key), cases[k].value) << "case " << k;
    EXPECT_EQ(Find(Utf16(std::u16string(u"Host=ab\0cd\r\n", 12)), u"Host"), u"ab") << "a NUL ends the value";
}

TEST(FindKeyValue, TakesTheEncodingFromTheMark) {
    EXPECT_EQ(Find(Utf16(u"K=v\u00e9\r\n", false), u"K"), u"v\u00e9") << "no mark reads as UTF-16LE";
    EXPECT_EQ(Find(Utf8("A=1\r\nK=v\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80\r\n"), u"K"), u"v\u00e9\u20ac\U0001F600");
    EXPECT_EQ(Find(Utf8("K=bad\xC3(\xFF\r\n"), u"K"), u"bad\uFFFD(\uFFFD");
    EXPECT_EQ(Find(Utf8("K=cut\xE2\x82"), u"K"), u"cut\uFFFD\uFFFD");
    EXPECT_EQ(Find(Utf8("K=v\r\n", false), u"K"), u"<none>") << "UTF-8 without its mark is not UTF-8";
    Bytes bigEndian = {0xFE, 0xFF, 0, 'K', 0, '=', 0, 'v'};
    EXPECT_EQ(Find(bigEndian, u"K"), u"<none>");
    EXPECT_FALSE(kel::IsKeyValueText(bigEndian.data(), bigEndian.size()));
    Bytes odd = Utf16(u"K=v");
    odd.push_back('x');
    EXPECT_EQ(Find(odd, u"K"), u"v") << "a trailing odd byte is no character";
}

TEST(FindKeyValue, ReadsLongLinesInPiecesOf1023Characters) {
    const std::u16string v1020(1020, u'x'), v1021(1021, u'y');
    // 1,022 characters and the line end: one piece, the value whole.
    EXPECT_EQ(Find(Utf16(u"K=" + v1020 + u"\r\nZ=1\r\n"), u"K"), v1020);
    EXPECT_EQ(Find(Utf16(u"K=" + v1020 + u"\r\nZ=1\r\n"), u"Z"), u"1");
    // 1,023 characters: the value is the first piece; the rest is a line of its own.
    EXPECT_EQ(Find(Utf16(u"K=" + v1021 + u"tail\r\n"), u"K"), v1021);
    EXPECT_EQ(Find(Utf16(u"A=" + v1021 + u"K=hidden\r\n"), u"K"), u"hidden");
    EXPECT_EQ(Find(Utf16(u"A=" + v1021 + u"\r\nK=next\r\n"), u"K"), u"next");
}

TEST(FindKeyValue, CutsTheValueToTheCapacity) {
    EXPECT_EQ(Find(Utf16(u"K=abcdef\r\n"), u"K", 4), u"abc");
    EXPECT_EQ(Find(Utf16(u"K=abcdef\r\n"), u"K", 1), u"");
}

TEST(RewriteKeyValue, KeepsEveryOtherLineInOrderAndPutsTheKeyLast) {
    const std::u16string file =
        u"; comment\r\nPort=1433\r\n\r\nmode=old\r\nText with no equals\r\nMODE=older\nlast";
    EXPECT_EQ(Rewrite(Utf16(file), u"Mode", u"new"),
              u"; comment\r\nPort=1433\r\n\r\nText with no equals\r\nlast\r\nMode=new\r\n");
}

TEST(RewriteKeyValue, StartsAMissingOrEmptyFile) {
    EXPECT_EQ(Rewrite(Bytes{}, u"K", u"v"), u"K=v\r\n");
    EXPECT_EQ(Rewrite(Bytes{0xFF, 0xFE}, u"K", u""), u"K=\r\n");
}

TEST(RewriteKeyValue, MendsLineEndsAndKeepsOddCharacters) {
    EXPECT_EQ(Rewrite(Utf16(u"a\nb\r\nc\rd\r\r\n"), u"K", u"v"), u"a\r\nb\r\nc\rd\r\r\nK=v\r\n");
    const std::u16string withNul(u"a\0b\r\n", 5);
    EXPECT_EQ(Rewrite(Utf16(withNul), u"K", u"v"), std::u16string(u"a\0b\r\nK=v\r\n", 10));
    EXPECT_EQ(Rewrite(Utf16(u" K=1\r\nK =2\r\nK\r\n"), u"K", u"v"), u" K=1\r\nK =2\r\nK\r\nK=v\r\n");
}

TEST(RewriteKeyValue, TurnsUtf8IntoUtf16Le) {
    EXPECT_EQ(Rewrite(Utf8("A=\xC3\xA9\r\nK=old\r\n"), u"k", u"\u20ac"), u"A=\u00e9\r\nk=\u20ac\r\n");
}

TEST(RewriteKeyValue, KeepsLongLinesWholeAndLargeFilesEntire) {
    // A line longer than a piece is one line here: its tail is not a line
    // that could be taken for an entry.
    const std::u16string tail(3000, u'z');
    const std::u16string longLine = u"A=" + tail + u"K=not an entry";
    EXPECT_EQ(Rewrite(Utf16(longLine + u"\r\nK=1\r\n"), u"K", u"2"), longLine + u"\r\nK=2\r\n");
    EXPECT_EQ(Rewrite(Utf16(u"K=" + tail + u"\r\nB=1\r\n"), u"K", u"2"), u"B=1\r\nK=2\r\n");

    std::u16string big, expected;
    for (int k = 0; k < 20000; ++k) {
        const std::u16string line = u"Line" + std::u16string(1, static_cast<char16_t>(u'A' + k % 26)) + u"=x";
        big += line + u"\r\n";
        expected += line + u"\r\n";
    }
    ASSERT_GT(Utf16(big).size(), 102400u);
    EXPECT_EQ(Rewrite(Utf16(big), u"New", u"1"), expected + u"New=1\r\n");
}

TEST(RewriteKeyValue, LeavesBigEndianTextAlone) {
    const Bytes bigEndian = {0xFE, 0xFF, 0, 'K', 0, '='};
    uint8_t out[64];
    EXPECT_EQ(kel::RewriteKeyValue(bigEndian.data(), bigEndian.size(), u"K", u"v", out, sizeof out), 0u);
}

TEST(RewriteKeyValue, WritesNothingPastASmallBuffer) {
    const Bytes file = Utf16(u"A=1\r\n");
    std::vector<uint8_t> out(5, 0xEE);  // the sanitizer sees any write past it
    const size_t size = kel::RewriteKeyValue(file.data(), file.size(), u"K", u"v", out.data(), out.size());
    EXPECT_EQ(size, 2u + 2 * 10);
}

}  // namespace

namespace {

// The rewritten text, or "<refused>" when the rewrite leaves the file alone.
std::u16string RewriteOrRefuse(const Bytes& file, const std::u16string& key, const std::u16string& value) {
    if (kel::RewriteKeyValue(file.data(), file.size(), key, value, nullptr, 0) == 0) return u"<refused>";
    return Rewrite(file, key, value);
}

TEST(RewriteKeyValue, LeavesNoEntryThatTheReaderWouldFindFirst) {
    // A piece that begins with the key is an entry to the reader wherever
    // it lies on its line: the rewrite removes it with the rest of its
    // line and keeps the part of the line before it.
    const std::u16string k = u"DatabaseDropExisting";
    const std::u16string f1018(1018, u'n'), f1017(1017, u'n'), f1021(1021, u'a'), f2041(2041, u'n');
    struct Case {
        const char* name;
        Bytes file;
        std::u16string key, expected;
    } cases[] = {
        {"in the second piece", Utf16(u"Note=" + f1018 + k + u"=true\r\nPort=1\r\n"), k,
         u"Note=" + f1018 + u"\r\nPort=1\r\n" + k + u"=false\r\n"},
        {"one character short of the piece start: text of the line",
         Utf16(u"Note=" + f1017 + k + u"=true\r\n"), k, u"Note=" + f1017 + k + u"=true\r\n" + k + u"=false\r\n"},
        {"in the third piece, with more behind it",
         Utf16(u"Note=" + f2041 + k + u"=true" + std::u16string(1500, u't') + u"Port=2\r\n"), k,
         u"Note=" + f2041 + u"\r\n" + k + u"=false\r\n"},
        {"any letter case, no line end at the end", Utf16(u"Note=" + f1018 + u"DATABASEDROPEXISTING=true"), k,
         u"Note=" + f1018 + u"\r\n" + k + u"=false\r\n"},
        {"UTF-8 with its mark", Utf8("Note=" + std::string(1018, 'n') + "DatabaseDropExisting=true\r\n"), k,
         u"Note=" + f1018 + u"\r\n" + k + u"=false\r\n"},
        {"at a line start: the whole line goes, its later pieces too",
         Utf16(k + u"=" + f1021 + u"Port=3\r\nB=1\r\n"), k, u"B=1\r\n" + k + u"=false\r\n"},
        {"a CR LF behind a full piece is one line end", Utf16(u"A=" + f1021 + u"\r\n" + k + u"=true\r\n"), k,
         u"A=" + f1021 + u"\r\n" + k + u"=false\r\n"},
        {"a CR that ends a piece stays", Utf16(u"A=" + std::u16string(1020, u'a') + u"\r" + k + u"=true\r\n"), k,
         u"A=" + std::u16string(1020, u'a') + u"\r\r\n" + k + u"=false\r\n"},
    };
    for (const Case& c : cases) {
        const std::u16string text = RewriteOrRefuse(c.file, c.key, u"false");
        EXPECT_EQ(text, c.expected) << c.name;
        EXPECT_EQ(Find(Utf16(text), c.key), u"false") << c.name;
    }
}

TEST(RewriteKeyValue, LeavesAFileAloneThatWouldNotComeBackExactly) {
    const std::u16string longest(1022 - 2, u'v');  // "K=" and the value fill one piece
    struct Case {
        const char* name;
        Bytes file;
        std::u16string value, expected;
    } cases[] = {
        {"UTF-8 with an invalid byte", Utf8("Name=Jos\xE9\r\n"), u"v", u"<refused>"},
        {"UTF-8 cut inside a sequence", Utf8("Name=\xE2\x82"), u"v", u"<refused>"},
        {"UTF-8 overlong", Utf8("Name=\xC0\xAF\r\n"), u"v", u"<refused>"},
        {"UTF-8 surrogate", Utf8("Name=\xED\xA0\x80\r\n"), u"v", u"<refused>"},
        {"UTF-8 holding U+FFFD itself is exact", Utf8("Name=\xEF\xBF\xBD\r\n"), u"v", u"Name=\uFFFD\r\nK=v\r\n"},
        {"odd length without a mark", [] { Bytes b = Utf16(u"A=1\r\n", false); b.push_back('x'); return b; }(),
         u"v", u"<refused>"},
        {"odd length with the mark", [] { Bytes b = Utf16(u"A=1\r\n"); b.push_back('x'); return b; }(), u"v",
         u"<refused>"},
        {"a lone FF", Bytes{0xFF}, u"v", u"<refused>"},
        {"big-endian", Bytes{0xFE, 0xFF, 0, 'A'}, u"v", u"<refused>"},
        {"8-bit text of even length reads as UTF-16 and stays",
         Bytes{'A', '=', '1', '2'}, u"v", u"\u3d41\u3231\r\nK=v\r\n"},
        {"a line feed in the value would make two lines", Utf16(u"A=1\r\n"), u"true\r\nDatabaseDropExisting=true",
         u"<refused>"},
        {"a value that fills one piece", Utf16(u"A=1\r\n"), longest, u"A=1\r\nK=" + longest + u"\r\n"},
        {"a value longer than one piece", Utf16(u"A=1\r\n"), longest + u"v", u"<refused>"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(RewriteOrRefuse(c.file, u"K", c.value), c.expected) << c.name;
        if (c.expected != u"<refused>") EXPECT_EQ(Find(Utf16(c.expected), u"K"), c.value) << c.name;
    }
}

}  // namespace
