// MD5 against RFC 1321's test suite, the incremental form against one call,
// the context's layout and what mdaFinal leaves behind.
#include <cstddef>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "codec/md5.h"

namespace {

std::string Hex(const uint8_t* digest) {
    char16_t text[kel::kDigestTextChars];
    kel::DigestText(digest, text);
    return std::string(text, text + 32);
}

std::string Md5(const std::string& bytes) {
    uint8_t digest[kel::kDigestBytes];
    kel::mdaGenerate(bytes.data(), static_cast<uint32_t>(bytes.size()), digest);
    return Hex(digest);
}

std::vector<uint8_t> Pattern(size_t n) {
    std::vector<uint8_t> bytes(n);
    uint32_t x = 12345;
    for (auto& b : bytes) {
        x = x * 1103515245u + 12345u;
        b = static_cast<uint8_t>(x >> 16);
    }
    return bytes;
}

TEST(Md5, MatchesTheRfc1321Suite) {
    struct Case {
        const char* input;
        const char* digest;
    } cases[] = {
        {"", "D41D8CD98F00B204E9800998ECF8427E"},
        {"a", "0CC175B9C0F1B6A831C399E269772661"},
        {"abc", "900150983CD24FB0D6963F7D28E17F72"},
        {"message digest", "F96B697D7CB7938D525A2F31AAF161D0"},
        {"abcdefghijklmnopqrstuvwxyz", "C3FCD3D76192E4007DFB496CCA67E13B"},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "D174AB98D277D9F5A5611C2C9F419D9F"},
        {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
         "57EDF4A22BE3C955AC49DA2E2107B67A"},
    };
    for (const Case& c : cases) EXPECT_EQ(Md5(c.input), c.digest) << '"' << c.input << '"';
}

TEST(Md5, AMillionLettersCrossManyBlocks) {
    EXPECT_EQ(Md5(std::string(1000000, 'a')), "7707D6AE4E027C70EEA2A935C2296F21");
}

TEST(Md5, PaddingLengthsAroundTheBlockEnd) {
    // Fills of 55, 56, 63 and 64 bytes take the short and the long padding.
    EXPECT_EQ(Md5(std::string(55, 'a')), "EF1772B6DFF9A122358552954AD0DF65");
    EXPECT_EQ(Md5(std::string(56, 'a')), "3B0C8AC703F828B04C6C197006D17218");
    EXPECT_EQ(Md5(std::string(63, 'a')), "B06521F39153D618550606BE297466D5");
    EXPECT_EQ(Md5(std::string(64, 'a')), "014842D480B571495A4A0363793F7367");
}

TEST(Md5, SplitUpdatesEqualOneUpdate) {
    const std::vector<uint8_t> bytes = Pattern(300);
    uint8_t whole[kel::kDigestBytes];
    kel::mdaGenerate(bytes.data(), static_cast<uint32_t>(bytes.size()), whole);
    for (size_t first = 0; first <= bytes.size(); ++first) {
        for (size_t second : {size_t{0}, size_t{1}, size_t{63}, size_t{64}, size_t{65}, size_t{130}}) {
            if (first + second > bytes.size()) continue;
            kel::MdaContext context;
            kel::mdaInit(&context);
            kel::mdaUpdate(&context, bytes.data(), static_cast<uint32_t>(first));
            kel::mdaUpdate(&context, bytes.data() + first, static_cast<uint32_t>(second));
            kel::mdaUpdate(&context, bytes.data() + first + second,
                           static_cast<uint32_t>(bytes.size() - first - second));
            uint8_t digest[kel::kDigestBytes];
            kel::mdaFinal(&context, digest);
            ASSERT_EQ(Hex(digest), Hex(whole)) << "split at " << first << " and " << first + second;
        }
    }
}

TEST(Md5, ByteByByteEqualsOneUpdate) {
    const std::vector<uint8_t> bytes = Pattern(1000);
    kel::MdaContext context;
    kel::mdaInit(&context);
    for (uint8_t b : bytes) kel::mdaUpdate(&context, &b, 1);
    uint8_t digest[kel::kDigestBytes], whole[kel::kDigestBytes];
    kel::mdaFinal(&context, digest);
    kel::mdaGenerate(bytes.data(), static_cast<uint32_t>(bytes.size()), whole);
    EXPECT_EQ(Hex(digest), Hex(whole));
}

TEST(Md5, UnalignedInputDigestsAlike) {
    const std::vector<uint8_t> bytes = Pattern(4096 + 8);
    uint8_t reference[kel::kDigestBytes];
    kel::mdaGenerate(bytes.data(), 4096, reference);
    std::vector<uint8_t> shifted(4096 + 8);
    for (size_t offset = 1; offset < 8; ++offset) {
        std::memcpy(shifted.data() + offset, bytes.data(), 4096);
        uint8_t digest[kel::kDigestBytes];
        kel::mdaGenerate(shifted.data() + offset, 4096, digest);
        EXPECT_EQ(Hex(digest), Hex(reference)) << "offset " << offset;
    }
}

TEST(Md5, ContextHoldsTheWordsTheBitCountAndTheBlockInThisOrder) {
    EXPECT_EQ(offsetof(kel::MdaContext, a), 0u);
    EXPECT_EQ(offsetof(kel::MdaContext, b), 4u);
    EXPECT_EQ(offsetof(kel::MdaContext, c), 8u);
    EXPECT_EQ(offsetof(kel::MdaContext, d), 12u);
    EXPECT_EQ(offsetof(kel::MdaContext, countLow), 16u);
    EXPECT_EQ(offsetof(kel::MdaContext, countHigh), 20u);
    EXPECT_EQ(offsetof(kel::MdaContext, block), 24u);
    kel::MdaContext context;
    std::memset(&context, 0xAB, sizeof context);
    kel::mdaInit(&context);
    EXPECT_EQ(context.a, 0x67452301u);
    EXPECT_EQ(context.b, 0xEFCDAB89u);
    EXPECT_EQ(context.c, 0x98BADCFEu);
    EXPECT_EQ(context.d, 0x10325476u);
    EXPECT_EQ(context.countLow, 0u);
    EXPECT_EQ(context.countHigh, 0u);
}

TEST(Md5, BitCountCarriesIntoTheHighHalf) {
    kel::MdaContext context;
    kel::mdaInit(&context);
    context.countLow = 0xFFFFFFF8u;  // 63 bytes in the block
    const uint8_t byte = 1;
    kel::mdaUpdate(&context, &byte, 1);
    EXPECT_EQ(context.countLow, 0u);
    EXPECT_EQ(context.countHigh, 1u);

}

TEST(Md5, FinalWithADigestClearsTheWholeContext) {
    kel::MdaContext context;
    kel::mdaInit(&context);
    kel::mdaUpdate(&context, "abc", 3);
    uint8_t digest[kel::kDigestBytes];
    kel::mdaFinal(&context, digest);
    EXPECT_EQ(Hex(digest), "900150983CD24FB0D6963F7D28E17F72");
    const kel::MdaContext zero{};
    EXPECT_EQ(std::memcmp(&context, &zero, sizeof context), 0);
}

TEST(Md5, FinalWithoutADigestClearsOnlyTheCountAndTheBlock) {
    kel::MdaContext context;
    kel::mdaInit(&context);
    kel::mdaUpdate(&context, "abc", 3);
    kel::mdaFinal(&context, nullptr);
    EXPECT_EQ(context.countLow, 0u);
    EXPECT_EQ(context.countHigh, 0u);
    for (uint8_t b : context.block) ASSERT_EQ(b, 0);
    // The words are those of the finished digest of "abc", 90 01 50 98 ...
    EXPECT_EQ(context.a, 0x98500190u);
}

TEST(DigestText, IsUpperCaseHexInDigestOrder) {
    uint8_t digest[kel::kDigestBytes];
    for (size_t k = 0; k < kel::kDigestBytes; ++k) digest[k] = static_cast<uint8_t>(k * 17 + 10);
    char16_t text[kel::kDigestTextChars];
    std::memset(text, 0xFF, sizeof text);
    kel::DigestText(digest, text);
    EXPECT_EQ(std::u16string(text), u"0A1B2C3D4E5F708192A3B4C5D6E7F809");
}

}  // namespace
