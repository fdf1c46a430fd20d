#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <random>
#include <string>

#include "text/formatted_text.h"
#include "text/text.h"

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

// %f is the formatter's own (the C library's printf would bring about 25 KB
// of conversion code into the DLL): its digits must be the C library's,
// exactly rounded, ties to the even digit.
TEST(Formatter, FixedPointAgreesWithTheCLibrary) {
    auto expected = [](double value, int precision) {
        char text[512];
        std::snprintf(text, sizeof text, "%.*f", precision, value);
        return std::u16string(text, text + std::strlen(text));
    };
    auto format = [](double value, int precision) {
        std::u16string pattern = u"%." + std::u16string(1, static_cast<char16_t>(u'0' + precision / 10)) +
                              std::u16string(1, static_cast<char16_t>(u'0' + precision % 10)) + u"f";
        return Format(512, pattern.c_str(), value);
    };
    const double table[] = {0.0, -0.0, 0.125, 0.375, 2.5, 0.005, 0.015, 1023.996, 1e-300, 4.9e-324,
                            -1.5, 123456789.125, 9007199254740993.0, 1e22, 1.7976931348623157e308,
                            0.1, 2.675, 1.0 / 3.0, 68719476736.0 / 1073741824.0};
    for (double value : table) {
        for (int precision : {0, 1, 2, 6, 17, 40}) {
            EXPECT_EQ(format(value, precision), expected(value, precision)) << value << " " << precision;
        }
    }
    std::mt19937_64 random(19);
    for (int k = 0; k < 20000; ++k) {
        uint64_t bits = random();
        double value = 0;
        std::memcpy(&value, &bits, sizeof value);
        if (std::isnan(value) || std::isinf(value)) continue;
        int precision = static_cast<int>(random() % 41);
        ASSERT_EQ(format(value, precision), expected(value, precision)) << value << " " << precision;
    }
    // Sizes as the disk check shows them: a byte count over its unit.
    for (int k = 0; k < 20000; ++k) {
        double value = static_cast<double>(random() >> (random() % 64)) / 1048576.0;
        ASSERT_EQ(format(value, 2), expected(value, 2)) << value;
    }
    EXPECT_EQ(Format(100, u"%8.2f|%-8.1f|%08.2f", 3.14159, -2.25, -2.5), u"    3.14|-2.2    |-0002.50");
    EXPECT_EQ(Format(100, u"%f", 1.5), u"1.500000");
    EXPECT_EQ(Format(100, u"%.2f %.2f", std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity()),
              u"inf -inf");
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
