#include <gtest/gtest.h>

#include <string>

#include "runtime/formatted_text.h"
#include "runtime/text.h"

using namespace kel;

namespace {

template <typename... A>
std::u16string Format(size_t cch, const char16_t* format, A... args) {
    std::u16string buffer(cch + 1, u'#');
    StringCchPrintfW(buffer.data(), cch, format, args...);
    return std::u16string(buffer.data());
}

TEST(Formatter, ConversionsTheProductUses) {
    EXPECT_EQ(Format(100, u"%s=%u", u"key", 42u), u"key=42");
    EXPECT_EQ(Format(100, u"%I64u", 18446744073709551615ull), u"18446744073709551615");
    EXPECT_EQ(Format(100, u"%X|%02X|%02X|%x", 0xBEEFu, 5u, 0xABu, 255u), u"BEEF|05|AB|ff");
    EXPECT_EQ(Format(100, u"%.2f MB", 1.5), u"1.50 MB");
    EXPECT_EQ(Format(100, u"%.2f", 1023.996), u"1024.00");
    EXPECT_EQ(Format(100, u"100%%"), u"100%");
    EXPECT_EQ(Format(100, u"%d %u", -5, -1), u"-5 4294967295");
    EXPECT_EQ(Format(100, u"%5u|%-3u|", 7u, 7u), u"    7|7  |");
    EXPECT_EQ(Format(100, u"%s", static_cast<const char16_t*>(nullptr)), u"(null)");
}

TEST(Formatter, TextIsTakenAsUtf16AndNeverReinterpreted) {
    EXPECT_EQ(Format(100, u"[%s]", u"\u00e9\u4e2d\U0001F600"), u"[\u00e9\u4e2d\U0001F600]");
    // A missing argument prints as an empty number, never reads past the list.
    EXPECT_EQ(Format(100, u"%s and %u"), u"(null) and 0");
}

TEST(BoundedPrint, CutsToCapacityMinusOne) {
    std::u16string path(300, u'p');
    char16_t buffer[kPathChars];
    EXPECT_EQ(StringCchPrintfW(buffer, kPathChars, u"%s", path.c_str()), kStrsafeInsufficientBuffer);
    EXPECT_EQ(std::u16string(buffer), std::u16string(259, u'p'));
    EXPECT_EQ(StringCchPrintfW(buffer, kPathChars, u"%s", u"short"), kSOk);
    EXPECT_EQ(std::u16string(buffer), u"short");
}

TEST(BoundedPrint, RefusesCapacityZeroOrTooLarge) {
    char16_t buffer[4] = {u'a', u'b', u'c', 0};
    EXPECT_EQ(StringCchPrintfW(buffer, 0, u"x"), kStrsafeInvalidParameter);
    EXPECT_EQ(StringCchPrintfW(buffer, kStrsafeMaxCch + 1, u"x"), kStrsafeInvalidParameter);
    EXPECT_EQ(std::u16string(buffer), u"abc");
}

TEST(BoundedPrint, ExAppendsUntilTheBufferIsFull) {
    char16_t buffer[8];
    char16_t* end = buffer;
    size_t left = 8;
    EXPECT_EQ(StringCchPrintfExW(end, left, &end, &left, 0, u"%s", u"abc"), kSOk);
    EXPECT_EQ(left, 5u);
    EXPECT_EQ(end, buffer + 3);
    EXPECT_EQ(StringCchPrintfExW(end, left, &end, &left, 0, u"%u", 123456u), kStrsafeInsufficientBuffer);
    EXPECT_EQ(std::u16string(buffer), u"abc1234");
    EXPECT_EQ(left, 1u);
    EXPECT_EQ(StringCchPrintfExW(end, left, &end, &left, 0, u"more"), kStrsafeInsufficientBuffer);
    EXPECT_EQ(std::u16string(buffer), u"abc1234");
}

TEST(BoundedCopy, StopsAtNulMaximumOrCapacity) {
    char16_t buffer[5];
    EXPECT_EQ(StringCchCopyW(buffer, 5, u"abcd"), kSOk);
    EXPECT_EQ(std::u16string(buffer), u"abcd");
    EXPECT_EQ(StringCchCopyW(buffer, 5, u"abcde"), kStrsafeInsufficientBuffer);
    EXPECT_EQ(std::u16string(buffer), u"abcd");
    EXPECT_EQ(StringCchCopyNW(buffer, 5, u"abcdef", 2), kSOk);
    EXPECT_EQ(std::u16string(buffer), u"ab");
    EXPECT_EQ(StringCchCopyNW(buffer, 5, u"abcdef", 4), kSOk);
    EXPECT_EQ(StringCchCopyNW(buffer, 5, u"abcdef", 5), kStrsafeInsufficientBuffer);
    EXPECT_EQ(StringCchCopyW(buffer, 0, u"x"), kStrsafeInvalidParameter);
}

TEST(Classification, NonAsciiLettersAreLetters) {
    EXPECT_TRUE(IsWideAlnum(u'\u00e9'));
    EXPECT_TRUE(IsWideAlnum(u'\u4e2d'));
    EXPECT_TRUE(IsWideAlnum(u'7'));
    EXPECT_FALSE(IsWideAlnum(u'-'));
    EXPECT_FALSE(IsWideAlnum(u' '));
}

TEST(CaseFolding, OnlyAsciiLettersFold) {
    EXPECT_TRUE(EqualsIgnoreAsciiCase(u"Password=", u"PASSWORD="));
    EXPECT_FALSE(EqualsIgnoreAsciiCase(u"\u00e9", u"\u00c9"));
    EXPECT_TRUE(StartsWithIgnoreAsciiCase(u"UpgradeMode=1", u"upgrademode="));
    EXPECT_FALSE(StartsWithIgnoreAsciiCase(u"Up", u"upgrademode="));
}

TEST(FormattedText, EachBracketAndBraceBecomesItsEscape) {
    const struct {
        const char16_t* text;
        const char16_t* escaped;
    } cases[] = {
        {u"plain text", u"plain text"},
        {u"", u""},
        {u"[P]", u"[\\[]P[\\]]"},
        {u"{{x}}", u"[\\{][\\{]x[\\}][\\}]"},
        {u"a\\b [%V] [~]", u"a\\b [\\[]%V[\\]] [\\[]~[\\]]"},
    };
    for (const auto& c : cases) {
        char16_t out[64];
        EscapeFormattedText(c.text, out, 64);
        EXPECT_EQ(std::u16string(out), c.escaped);
        EXPECT_EQ(EscapedFormattedLength(c.text), std::u16string_view(c.escaped).size());
    }
}

TEST(FormattedText, ACutNeverLeavesHalfAnEscape) {
    // "ab" fits, the escape of "[" needs four more: room for 5 characters stops before it.
    const struct {
        size_t cch;
        const char16_t* out;
    } cases[] = {{1, u""}, {3, u"ab"}, {6, u"ab"}, {7, u"ab[\\[]"}, {8, u"ab[\\[]c"}};
    for (const auto& c : cases) {
        char16_t out[16];
        EscapeFormattedText(u"ab[c", out, c.cch);
        EXPECT_EQ(std::u16string(out), c.out) << c.cch;
    }
}

}  // namespace
