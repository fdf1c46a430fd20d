// The console password's policy tokens and its salted hash.
#include <string>

#include <gtest/gtest.h>

#include "codec/md5.h"
#include "validation/console_password.h"

namespace {

std::u16string Verdict(const std::u16string& password) {
    char16_t verdict[kel::kPasswordVerdictChars];
    kel::ConsolePasswordVerdict(password.c_str(), verdict, kel::kPasswordVerdictChars);
    return verdict;
}

std::u16string Hash(const std::u16string& password) {
    char16_t hash[kel::kDigestTextChars];
    kel::ConsolePasswordHash(password.c_str(), hash);
    return hash;
}

TEST(ConsolePasswordVerdict, GivesTheTokensOfEveryFailedRuleInOrder) {
    struct Case {
        const char16_t* password;
        const char16_t* verdict;
    } cases[] = {
        {u"", u"[STR_CONSOLE_PASSWORD_EMPTY]\n[STR_CONSOLE_PASSWORD_LENGTH|6]\n[STR_CONSOLE_PASSWORD_ALPHANUMERIC]"},
        {u"ab12c", u"[STR_CONSOLE_PASSWORD_LENGTH|6]"},
        {u"abcde", u"[STR_CONSOLE_PASSWORD_LENGTH|6]\n[STR_CONSOLE_PASSWORD_ALPHANUMERIC]"},
        {u"abcdef", u"[STR_CONSOLE_PASSWORD_ALPHANUMERIC]"},
        {u"123456", u"[STR_CONSOLE_PASSWORD_ALPHANUMERIC]"},
        {u"!@#$%^&*", u"[STR_CONSOLE_PASSWORD_ALPHANUMERIC]"},
        {u"a1!@#$", u""},
        {u"Secret1", u""},
        {u"\u00e9\u00e8\u00ea\u00eb\u00e0" u"1", u""},  // letters outside ASCII count
        {u"      ", u"[STR_CONSOLE_PASSWORD_ALPHANUMERIC]"},
        {u"\U0001F600\U0001F600\U0001F600", u"[STR_CONSOLE_PASSWORD_ALPHANUMERIC]"},  // six code units
    };
    for (const auto& c : cases) EXPECT_EQ(Verdict(c.password), c.verdict);
}

TEST(ConsolePasswordHash, IsTheMd5OfSaltPasswordSaltAndTheNulInUtf16Le) {
    // Values computed independently (Python's hashlib over
    // (salt1 + password + salt2)[:259] + "\0" encoded as UTF-16LE).
    struct Case {
        std::u16string password;
        const char16_t* hash;
    } cases[] = {
        {u"", u"8B1F158D1D80C29FDC6214BAD4D92580"},
        {u"Secret1", u"FDED725A94EA2B45F0DAE9242252EAA3"},
        {u"p\u00e4ssw\u00f6rd9", u"0373989E2A7ABECE0D6296A3CBA492C1"},
        {std::u16string(227, u'x'), u"07C1E5E50E2604E07ECCC5DDA902FA95"},  // exactly 259 together
        {std::u16string(228, u'x'), u"0C78086F98DD1FCC258D2F1754138DEC"},  // cut to 259
        {std::u16string(259, u'x'), u"9873E9E6858F77BB6B5E850AD384FE49"},
    };
    for (const auto& c : cases) EXPECT_EQ(Hash(c.password), c.hash) << c.password.size() << " characters";
}

TEST(ConsolePasswordHash, DiffersFromTheWrongForms) {
    // Without the NUL bytes, or in lower case, the value would be wrong.
    const std::u16string text = u"]&~+^=?pelmo; QrVSecret1norvik? QXT &^~";
    std::string bytes;
    for (char16_t c : text) {
        bytes.push_back(static_cast<char>(c & 0xFF));
        bytes.push_back(static_cast<char>(c >> 8));
    }
    uint8_t digest[kel::kDigestBytes];
    char16_t withoutNul[kel::kDigestTextChars];
    kel::mdaGenerate(bytes.data(), static_cast<uint32_t>(bytes.size()), digest);
    kel::DigestText(digest, withoutNul);
    EXPECT_NE(Hash(u"Secret1"), withoutNul);
    bytes.append(2, '\0');
    char16_t withNul[kel::kDigestTextChars];
    kel::mdaGenerate(bytes.data(), static_cast<uint32_t>(bytes.size()), digest);
    kel::DigestText(digest, withNul);
    EXPECT_EQ(Hash(u"Secret1"), withNul);
}

}  // namespace
