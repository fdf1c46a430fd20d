// Base64 encoding and decoding, and the "b?" encoded-password form.
#include <algorithm>
#include <cstring>
#include <iterator>
#include <string>

#include <gtest/gtest.h>

#include "codec/base64.h"
#include "codec/password.h"
#include "text/text.h"

namespace {

std::string Encode(const std::string& bytes, uint32_t* capacityOut = nullptr) {
    char text[64];
    std::memset(text, '#', sizeof text);
    uint32_t capacity = sizeof text;
    uint32_t status = kel::b64Encode(reinterpret_cast<const uint8_t*>(bytes.data()),
                                     static_cast<uint32_t>(bytes.size()), text, &capacity);
    EXPECT_EQ(status, 0u);
    if (capacityOut) *capacityOut = capacity;
    return text;
}

TEST(Base64Encode, GivesTheRfc4648Texts) {
    struct Case {
        std::string bytes;
        const char* text;
    } cases[] = {{"f", "Zg=="},         {"fo", "Zm8="},         {"foo", "Zm9v"},
                 {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="}, {"foobar", "Zm9vYmFy"},
                 {"\xFF\xFE\xFD", "//79"}, {std::string("\0\x10\x83", 3), "ABCD"}};
    for (const Case& c : cases) {
        uint32_t capacity = 0;
        EXPECT_EQ(Encode(c.bytes, &capacity), c.text);
        EXPECT_EQ(capacity, std::strlen(c.text)) << "the capacity becomes the text length";
    }
}

TEST(Base64Encode, ACapacityOfTheTextLengthIsTooSmallAndNamesTheLength) {
    const uint8_t bytes[] = {'f', 'o', 'o', 'b'};
    char text[8];
    std::memset(text, '#', sizeof text);
    uint32_t capacity = 8;  // "Zm9vYg==" needs 9 with its NUL
    EXPECT_EQ(kel::b64Encode(bytes, 4, text, &capacity), 122u);
    EXPECT_EQ(capacity, 8u);
    EXPECT_EQ(std::string(text, 8), "########") << "the destination stays untouched";
    capacity = 9;
    char fits[9];
    EXPECT_EQ(kel::b64Encode(bytes, 4, fits, &capacity), 0u);
    EXPECT_STREQ(fits, "Zm9vYg==");
}

TEST(Base64Encode, RefusesMissingArguments) {
    const uint8_t bytes[] = {1, 2, 3};
    char text[16];
    uint32_t capacity = sizeof text, zero = 0;
    EXPECT_EQ(kel::b64Encode(nullptr, 3, text, &capacity), 87u);
    EXPECT_EQ(kel::b64Encode(bytes, 0, text, &capacity), 87u);
    EXPECT_EQ(kel::b64Encode(bytes, 3, nullptr, &capacity), 87u);
    EXPECT_EQ(kel::b64Encode(bytes, 3, text, nullptr), 87u);
    EXPECT_EQ(kel::b64Encode(bytes, 3, text, &zero), 87u);
}

struct DecodeCase {
    const char* text;
    uint32_t status;
    std::string bytes;
};

TEST(Base64Decode, FollowsTheGroupAndPaddingRules) {
    const DecodeCase cases[] = {
        {"Zm9v", 0, "foo"},
        {"Zm9vYmFy", 0, "foobar"},
        {"Zg==", 0, "f"},
        {"Zm8=", 0, "fo"},
        {"Zm8", 87, ""},          // three characters without padding: no byte
        {"Zm9vYg", 87, "foo"},    // the unfinished group's bits are dropped
        {"Z=", 87, ""},           // one character and "="
        {"Zm9vY=", 87, "foo"},
        {"Z", 87, ""},
        {"", 0, ""},
        {"=", 0, ""},
        {"Zm9v=", 0, "foo"},
        {"Zg==Zm9v", 0, "f"},     // nothing after the first "=" is read
        {"Zm=9v", 0, "f"},        // padding in the middle ends the text
        {"Zm 9v\r\n", 0, "foo"},  // foreign characters are skipped
        {"*Z-m.9@v!", 0, "foo"},
        {"Zm\x80\xFF" "9v", 0, "foo"},
        {"//79", 0, "\xFF\xFE\xFD"},
    };
    for (const DecodeCase& c : cases) {
        uint8_t out[32];
        std::memset(out, 0xEE, sizeof out);
        uint32_t length = sizeof out;
        EXPECT_EQ(kel::b64Decode(c.text, out, &length), c.status) << '"' << c.text << '"';
        EXPECT_EQ(std::string(reinterpret_cast<char*>(out), length), c.bytes) << '"' << c.text << '"';
    }
}

TEST(Base64Decode, AShortDestinationTakesTheBytesOnlyWhenTheyFit) {
    uint8_t out[8];
    std::memset(out, 0xEE, sizeof out);
    uint32_t length = 5;  // shorter than the text: the bytes are counted first
    EXPECT_EQ(kel::b64Decode("Zm9vYmFy", out, &length), 122u);
    EXPECT_EQ(length, 6u);
    for (uint8_t b : out) EXPECT_EQ(b, 0xEE) << "nothing is copied";

    length = 6;
    EXPECT_EQ(kel::b64Decode("Zm9vYmFy", out, &length), 0u);
    EXPECT_EQ(length, 6u);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(out), 6), "foobar");
    EXPECT_EQ(out[6], 0xEE);

    length = 3;
    EXPECT_EQ(kel::b64Decode("Zm9vY", out, &length), 87u) << "fits, but a character is over";
    EXPECT_EQ(length, 3u);
}

TEST(Base64Decode, ANullDestinationOfLengthZeroOnlyCounts) {
    // From the fuzzer: an empty destination may be null; nothing is written.
    uint32_t length = 0;
    EXPECT_EQ(kel::b64Decode("", nullptr, &length), 0u);
    EXPECT_EQ(length, 0u);
    EXPECT_EQ(kel::b64Decode("!!", nullptr, &length), 0u);
    EXPECT_EQ(length, 0u);
    EXPECT_EQ(kel::b64Decode("Zm9v", nullptr, &length), 122u);
    EXPECT_EQ(length, 3u);
}

TEST(Base64Decode, RefusesMissingArguments) {
    uint8_t out[4];
    uint32_t length = sizeof out;
    EXPECT_EQ(kel::b64Decode(nullptr, out, &length), 87u);
    EXPECT_EQ(kel::b64Decode("Zm9v", out, nullptr), 87u);
    EXPECT_EQ(kel::b64Decode("Zm9v", nullptr, &length), 87u);
}

TEST(Base64, RoundTripsEveryLength) {
    std::string bytes;
    for (int n = 1; n < 200; ++n) {
        bytes.push_back(static_cast<char>(n * 37));
        char text[300];
        uint32_t capacity = sizeof text;
        ASSERT_EQ(kel::b64Encode(reinterpret_cast<const uint8_t*>(bytes.data()), n, text, &capacity), 0u);
        ASSERT_EQ(capacity, kel::Base64TextLength(n));
        uint8_t out[200];
        uint32_t length = sizeof out;
        ASSERT_EQ(kel::b64Decode(text, out, &length), 0u);
        ASSERT_EQ(std::string(reinterpret_cast<char*>(out), length), bytes);
    }
}

std::u16string Encoded(const std::u16string& plain) {
    std::u16string out(kel::EncodedPasswordChars(plain.size()), u'#');
    EXPECT_EQ(kel::pwdEncode(out.data(), plain.c_str()), 0u);
    return out.c_str();
}

TEST(PasswordEncode, IsTheMarkAndTheBase64OfTheUtf16LeBytes) {
    EXPECT_EQ(Encoded(u"a"), u"b?YQA=");
    EXPECT_EQ(Encoded(u"ab"), u"b?YQBiAA==");
    EXPECT_EQ(Encoded(u"abc"), u"b?YQBiAGMA");
    EXPECT_EQ(Encoded(u"\u00e9\u20ac"), u"b?6QCsIA==");  // the high byte of a character goes second
}

TEST(PasswordEncode, AnEmptyValueStaysEmpty) {
    char16_t out[8] = u"xxxxxxx";
    EXPECT_EQ(kel::pwdEncode(out, u""), 0u);
    EXPECT_EQ(out[0], 0);
    out[0] = u'x';
    EXPECT_EQ(kel::pwdEncode(out, nullptr), 0u);
    EXPECT_EQ(out[0], 0);
}

TEST(PasswordEncode, LongValuesAreEncodedWhole) {
    // 193 characters give 2 + 4 x 129 = 518; the longest property value,
    // 259 characters, is encoded whole as well.
    for (size_t n : {size_t{193}, size_t{194}, size_t{259}}) {
        std::u16string plain(n, u'p');
        const std::u16string text = Encoded(plain);
        EXPECT_EQ(text.size(), 2 + 4 * ((2 * n + 2) / 3));
        EXPECT_EQ(text.size() + 1, kel::EncodedPasswordChars(n));
        char16_t back[300];
        EXPECT_EQ(kel::pwdDecode(300, text.c_str(), back), 0u) << "a text of " << n << " characters fits 300";
        EXPECT_EQ(std::u16string(back), plain);
    }
    EXPECT_EQ(kel::EncodedPasswordChars(193), 519u);
}

struct PwdDecodeCase {
    const char16_t* stored;
    uint32_t status;
    const char16_t* plain;
};

TEST(PasswordDecode, FollowsThePrefixAndTheBase64Rules) {
    const PwdDecodeCase cases[] = {
        {u"", 0, u""},
        {u"plain secret", 0, u"plain secret"},  // stored in plain: unchanged
        {u"b", 0, u"b"},
        {u"?b", 0, u"?b"},
        {u"b?", 0, u""},
        {u"b?YQBiAGMA", 0, u"abc"},
        {u"B?YQBiAGMA", 0, u"abc"},            // the prefix in any case
        {u"b?YQ BiA\r\nGMA", 0, u"abc"},
        {u"b?YQB\u00e9iAGMA", 0, u"abc"},      // a character outside ASCII is foreign
        {u"b?6QCsIA==", 0, u"\u00e9\u20ac"},
        {u"b?YQ==", 0, u"a"},                  // an odd byte meets the zero fill
        {u"b?YQBiAGM", 87, u"ab"},             // what was decoded stays
        {u"b?Y", 87, u""},
        {u"b?!!!", 0, u""},
        {u"b?YQAAAGIA", 0, u"a"},              // the text ends at a decoded NUL
    };
    for (size_t k = 0; k < std::size(cases); ++k) {
        const PwdDecodeCase& c = cases[k];
        char16_t out[64];
        std::fill(std::begin(out), std::end(out), u'#');
        EXPECT_EQ(kel::pwdDecode(64, c.stored, out), c.status) << "case " << k;
        EXPECT_EQ(std::u16string(out), c.plain) << "case " << k;
    }
}

TEST(PasswordDecode, RefusesAValueWhoseTextDoesNotFitTheDestination) {
    char16_t out[8];
    std::fill(std::begin(out), std::end(out), u'#');
    EXPECT_EQ(kel::pwdDecode(8, u"12345678", out), 122u) << "a plain value is not cut";
    EXPECT_EQ(out[0], 0);
    EXPECT_EQ(kel::pwdDecode(8, u"1234567", out), 0u);
    EXPECT_EQ(std::u16string(out), u"1234567");

    // "abcdefg" fills 7 characters and its NUL the eighth; "abcdefgh" has
    // no NUL inside 8 characters.
    const std::u16string seven = Encoded(u"abcdefg"), eight = Encoded(u"abcdefgh");
    EXPECT_EQ(kel::pwdDecode(8, seven.c_str(), out), 0u) << "the stored text may be longer than the destination";
    EXPECT_EQ(std::u16string(out), u"abcdefg");
    EXPECT_EQ(kel::pwdDecode(8, eight.c_str(), out), 122u);
    EXPECT_EQ(out[0], 0);
    EXPECT_EQ(kel::pwdDecode(4, eight.c_str(), out), 122u) << "more bytes than the destination holds";
    EXPECT_EQ(out[0], 0);
    EXPECT_EQ(kel::pwdDecode(0, u"x", out), 122u);
}

TEST(PasswordDecode, UndoesEncodeForTypedValues) {
    const char16_t* values[] = {u"x", u"Secret1", u"p\u00e4ss w\u00f6rd|=?", u"\U0001F600 emoji", u"b?already"};
    for (const char16_t* v : values) {
        const std::u16string text = Encoded(v);
        char16_t back[kel::kDataChars];
        EXPECT_EQ(kel::pwdDecode(kel::kDataChars, text.c_str(), back), 0u);
        EXPECT_EQ(std::u16string(back), v);
    }
}

}  // namespace
