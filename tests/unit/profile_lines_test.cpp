// The initialisation-file model: a file composed with keys set, byte for
// byte as the system's profile functions leave it. The expected bytes are
// what WritePrivateProfileStringW wrote under Wine 8 for the same file and
// the same writes, in order.
#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "fake_profile_system.h"
#include "files/profile_lines.h"

namespace {

using Bytes = std::string;

Bytes Utf16(const std::u16string& text, bool mark = true) {
    Bytes b = mark ? "\xFF\xFE" : "";
    for (char16_t c : text) {
        b.push_back(static_cast<char>(c & 0xFF));
        b.push_back(static_cast<char>(c >> 8));
    }
    return b;
}

struct Write {
    std::u16string section, key, value;
};

Bytes Compose(const Bytes& file, const std::vector<Write>& writes) {
    FakeProfileSystem system;
    std::vector<kel::ProfileWrite> list;
    for (const Write& w : writes) list.push_back({w.section.c_str(), w.key.c_str(), w.value.c_str()});
    Bytes result;
    {
        kel::ProfileBytes composed(system);
        EXPECT_EQ(kel::ComposeProfile(reinterpret_cast<const uint8_t*>(file.data()), file.size(), list.data(),
                                      list.size(), system, composed),
                  0u);
        result.assign(reinterpret_cast<const char*>(composed.Bytes()), composed.Size());
    }
    EXPECT_EQ(system.Lent(), 0);
    return result;
}

struct Case {
    const char* name;
    Bytes file;
    std::vector<Write> writes;
    Bytes expected;
};

TEST(ComposeProfile, WritesTheFileAsTheProfileFunctionsDo) {
    const Case cases[] = {
        {"the mark alone: UTF-16 sections made in order", "\xFF\xFE",
         {{u"Web", u"URL", u"u"}, {u"Web", u"SecureURL", u"s"}, {u"Mirror", u"Mirror", u"m"}},
         Utf16(u"[Web]\r\nURL=u\r\nSecureURL=s\r\n[Mirror]\r\nMirror=m\r\n")},
        {"a key replaced where it stands, blanks around = dropped", Utf16(u"[mirror]\r\n  Key1 = old  \r\nkey2=x\r\n"),
         {{u"mirror", u"key1", u"new"}}, Utf16(u"[mirror]\r\nKey1=new\r\nkey2=x\r\n")},
        {"section and key found in any case of A to Z, spelled as the file spells them",
         Utf16(u"[MIRROR]\r\nHTTP_PROXY_TYPE=2\r\n"), {{u"mirror", u"http_proxy_type", u"0"}},
         Utf16(u"[MIRROR]\r\nHTTP_PROXY_TYPE=0\r\n")},
        {"other letters are not folded", Utf16(u"[\u00C4]\r\n\u00E9=1\r\n"), {{u"\u00E4", u"\u00C9", u"2"}},
         Utf16(u"[\u00C4]\r\n\u00E9=1\r\n[\u00E4]\r\n\u00C9=2\r\n")},
        {"blank lines dropped, comments kept, new keys at their section's end, new sections last",
         Utf16(u";top\r\n\r\n[a]\r\n;c1\r\nk=1\r\n\r\nnoequal\r\n\r\n[b]\r\nz=9\r\n\r\n"),
         {{u"a", u"new", u"v"}, {u"b", u"z", u"8"}, {u"c", u"q", u"1"}},
         Utf16(u";top\r\n[a]\r\n;c1\r\nk=1\r\nnoequal\r\nnew=v\r\n[b]\r\nz=8\r\n[c]\r\nq=1\r\n")},
        {"a last line without its end", Utf16(u"[a]\r\nk=1"), {{u"a", u"j", u"2"}},
         Utf16(u"[a]\r\nk=1\r\nj=2\r\n")},
        {"LF and CR alone end lines; a change writes CR LF", Utf16(u"[a]\nk=1\rm=2\r"), {{u"a", u"m", u"3"}},
         Utf16(u"[a]\r\nk=1\r\nm=3\r\n")},
        {"the first of two sections of one name, the first of two keys",
         Utf16(u"[a]\r\nk=1\r\n[A]\r\nk=2\r\nK=3\r\n"), {{u"a", u"k", u"9"}, {u"a", u"n", u"x"}},
         Utf16(u"[a]\r\nk=9\r\nn=x\r\n[A]\r\nk=2\r\nK=3\r\n")},
        {"a value loses its leading blanks; a later write trims the trailing ones", Utf16(u"[a]\r\n"),
         {{u"a", u"k", u"  v  "}, {u"a", u" sp ", u"w"}, {u"a", u"e", u""}, {u"a", u"q", u"\"quoted\""},
          {u"a", u"last", u"x  "}},
         Utf16(u"[a]\r\nk=v\r\nsp=w\r\ne=\r\nq=\"quoted\"\r\nlast=x  \r\n")},
        {"a new section and key keep their trailing blanks", Utf16(u"[a]\r\n"), {{u" b ", u" k ", u"1"}},
         Utf16(u"[a]\r\n[b ]\r\nk =1\r\n")},
        {"section headers: blanks, text behind the last ], no ] at all, an empty name",
         Utf16(u"  [ a ]  ; c\r\nk=1\r\n[b\r\nx=1\r\n[]\r\ny=2\r\n[c] ]\r\n"),
         {{u"a", u"k", u"2"}, {u"b", u"x", u"3"}, {u"c]", u"k", u"4"}},
         Utf16(u"[a]\r\nk=2\r\n[b\r\nx=1\r\ny=2\r\n[c]]\r\nk=4\r\n[b]\r\nx=3\r\n")},
        {"entries before the first section, and a key without =",
         Utf16(u"k=1\r\n[a]\r\nk\r\nm=1\r\n"), {{u"a", u"k", u"2"}}, Utf16(u"k=1\r\n[a]\r\nk=2\r\nm=1\r\n")},
        {"of entries without a name in a row only the first stays",
         Utf16(u"[a]\r\n=1\r\n=2\r\nk=1\r\n=3\r\n"), {{u"a", u"k", u"2"}}, Utf16(u"[a]\r\n=1\r\nk=2\r\n=3\r\n")},
        {"tab, VT, FF and U+001A are blanks; U+00A0 and U+3000 are not",
         Utf16(u"[a]\r\n\t\vk\f\x1A=\x1A 1\t\r\n\u00A0x\u3000=\u00A0y\u3000\r\n"), {{u"a", u"j", u"\x1Av\x1A"}},
         Utf16(u"[a]\r\nk=1\r\n\u00A0x\u3000=\u00A0y\u3000\r\nj=v\x1A\r\n")},
        {"a name and a value end at a NUL", Utf16(std::u16string(u"[a]\r\nk=1\0x\r\nm=2\r\n", 17)),
         {{u"a", u"m", u"3"}}, Utf16(u"[a]\r\nk=1\r\nm=3\r\n")},
        {"an empty value replaces a key without one", Utf16(u"[a]\nk\n"), {{u"a", u"k", u""}},
         Utf16(u"[a]\r\nk=\r\n")},
        {"values are compared with case", Utf16(u"[a]\nk=ABC\n"), {{u"a", u"k", u"abc"}}, Utf16(u"[a]\r\nk=abc\r\n")},
        {"an odd last byte is a character of its own", Utf16(u"[a]\r\nk=1\r\n") + "x", {{u"a", u"k", u"2"}},
         Utf16(u"[a]\r\nk=2\r\nx\r\n")},
        {"big-endian UTF-16 stays big-endian", Bytes("\xFE\xFF\0[\0a\0]\0\r\0\n\0k\0=\0" "1\0\r\0\n", 20),
         {{u"a", u"k", u"2"}}, Bytes("\xFE\xFF\0[\0a\0]\0\r\0\n\0k\0=\0" "2\0\r\0\n", 22)},
        {"UTF-8 with its mark stays UTF-8; a malformed byte becomes U+FFFD",
         "\xEF\xBB\xBF[mirror]\r\nname=caf\xC3\xA9\r\nn=\xC3\r\n", {{u"mirror", u"a", u"\u00E9"}},
         "\xEF\xBB\xBF[mirror]\r\nname=caf\xC3\xA9\r\nn=\xEF\xBF\xBD\r\na=\xC3\xA9\r\n"},
        {"a file without a mark is ANSI text, UTF-16 too", Utf16(u"[a]\r\nk=1\r\n", false), {{u"a", u"k", u"2"}},
         "\r\n=\r\n\r\n\r\n[a]\r\nk=2\r\n"},
        {"ANSI text stays ANSI", "[mirror]\r\nname=caf\xE9\r\n", {{u"mirror", u"a", u"\u00E9"}},
         "[mirror]\r\nname=caf\xE9\r\na=\xE9\r\n"},
        {"no file: ANSI text", "", {{u"mirror", u"a", u"1"}}, "[mirror]\r\na=1\r\n"},
    };
    for (const Case& c : cases) {
        ASSERT_NE(c.expected, c.file) << c.name;
        EXPECT_EQ(Compose(c.file, c.writes), c.expected) << c.name;
    }
}

// A write that sets what is there changes nothing, and the file keeps its
// bytes (here its LF line ends and blanks); the next write that changes a
// value writes the whole file in the functions' form.
TEST(ComposeProfile, AWriteThatChangesNothingLeavesTheBytes) {
    const Bytes file = Utf16(u"[a]\nk=1\n m = 2 \nn=\n");
    EXPECT_EQ(Compose(file, {{u"a", u"k", u"1"}, {u"A", u" M ", u"  2"}, {u"a", u"n", u""}}), file);
    EXPECT_EQ(Compose(file, {{u"a", u"k", u"1"}, {u"a", u"n", u"3"}}), Utf16(u"[a]\r\nk=1\r\nm=2\r\nn=3\r\n"));
}

// Each write reads the text the one before it wrote: a value written with
// a trailing blank is trimmed when the next write reads it back, and an
// ANSI character the code page lacks is read back as "?".
TEST(ComposeProfile, EachWriteReadsWhatTheOneBeforeWrote) {
    EXPECT_EQ(Compose(Utf16(u"[a]\r\nk=1\r\n"), {{u"a", u"k", u"v "}}), Utf16(u"[a]\r\nk=v \r\n"));
    EXPECT_EQ(Compose(Utf16(u"[a]\r\nk=1\r\n"), {{u"a", u"k", u"v "}, {u"a", u"j", u"w"}}),
              Utf16(u"[a]\r\nk=v\r\nj=w\r\n"));
    // "[]" starts a section without a header: written, its keys join the section above.
    EXPECT_EQ(Compose(Utf16(u"[a]\r\nk=1\r\n[]\r\ny=2\r\n"), {{u"a", u"k", u"3"}, {u"a", u"y", u"4"}}),
              Utf16(u"[a]\r\nk=3\r\ny=4\r\n"));
    EXPECT_EQ(Compose("[a]\r\n", {{u"a", u"k", u"\u4E2D"}, {u"a", u"k", u"?"}}), "[a]\r\nk=?\r\n");
}

TEST(ComposeProfile, ShortMemoryGivesNoBytesAndLeaksNothing) {
    const Bytes file = Utf16(u"[a]\r\nk=1\r\n");
    const kel::ProfileWrite writes[] = {{u"a", u"k", u"2"}, {u"b", u"j", u"3"}};
    for (long allowed = 0; allowed < 12; ++allowed) {
        FakeProfileSystem system;
        system.FailAfter(allowed);
        uint32_t result;
        {
            kel::ProfileBytes composed(system);
            result = kel::ComposeProfile(reinterpret_cast<const uint8_t*>(file.data()), file.size(), writes, 2,
                                         system, composed);
            if (result != 0) {
                EXPECT_EQ(composed.Size(), 0u) << allowed;
                EXPECT_EQ(composed.Bytes(), nullptr) << allowed;
            } else {
                EXPECT_EQ(Bytes(reinterpret_cast<const char*>(composed.Bytes()), composed.Size()),
                          Utf16(u"[a]\r\nk=2\r\n[b]\r\nj=3\r\n"));
            }
        }
        EXPECT_TRUE(result == 0 || result == 8) << result;
        EXPECT_EQ(system.Lent(), 0) << allowed;
        if (allowed == 0) EXPECT_EQ(result, 8u);
        if (allowed == 11) EXPECT_EQ(result, 0u);
    }
}

}  // namespace
