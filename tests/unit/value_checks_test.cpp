#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "test_text.h"
#include "validation/account_check.h"
#include "validation/machine_name.h"
#include "validation/path_checks.h"
#include "validation/url_encoding.h"

using namespace kel;

namespace {

using kelunit::Utf8;

// A logon that answers with one code, and what the check gave and logged.
class FakeLogon final : public LogonAttempt, public LogSink {
public:
    uint32_t Logon(const char16_t* a, const char16_t* d, const char16_t* p) override {
        account = a, domain = d, password = p;
        return answer;
    }
    void Log(const char16_t* text) override { logs.push_back(text); }

    std::u16string account, domain, password;
    uint32_t answer = 0;
    std::vector<std::u16string> logs;
};

TEST(CheckAccount, SplitsTheNameAndNamesTheReason) {
    struct Case {
        std::u16string user;
        uint32_t answer;
        std::u16string account, domain, verdict, log;
    } cases[] = {
        {u"svc", 0, u"svc", u".", u"", u""},
        {u"CORP\\svc", 0, u"svc", u"CORP", u"", u""},
        {u"CORP\\team\\svc", 1385, u"team\\svc", u"CORP", u"[STR_LOGON_AS_SERVICE]",
         u"LogonUser team\\svc, CORP error 1385"},
        {u"svc", 1326, u"svc", u".", u"[STR_BAD_USER_PASSWORD]", u"LogonUser svc, . error 1326"},
        {u"\\svc", 1331, u"svc", u"", u"[STR_BAD_USER_PASSWORD]", u"LogonUser svc,  error 1331"},
        {u"", 1326, u"", u".", u"[STR_BAD_USER_PASSWORD]", u"LogonUser , . error 1326"},
    };
    for (const Case& c : cases) {
        FakeLogon seen;
        seen.answer = c.answer;
        char16_t verdict[260] = u"stale";
        CheckAccount(c.user.c_str(), u"S3cret!", seen, seen, verdict, 260);
        const std::vector<std::u16string>& logs = seen.logs;
        EXPECT_EQ(seen.account, c.account);
        EXPECT_EQ(seen.domain, c.domain);
        EXPECT_EQ(seen.password, u"S3cret!");
        EXPECT_EQ(std::u16string(verdict), c.verdict);
        if (c.log.empty()) {
            EXPECT_TRUE(logs.empty());
        } else {
            ASSERT_EQ(logs.size(), 1u);
            EXPECT_EQ(logs[0], c.log);
            EXPECT_EQ(logs[0].find(u"S3cret!"), std::u16string::npos);
        }
    }
}

TEST(IsValidFolderPath, UncAndLocalRules) {
    const char16_t drives[] = u"C:\\\0d:\\\0Z:\\\0";
    struct Case {
        std::u16string path;
        bool ok;
    } cases[] = {
        {u"C:", true}, {u"c:\\", true}, {u"D:\\Data", true}, {u"C:\\Program Files\\My App.1\\", true},
        {u"Q:\\", false}, {u"C:name", false}, {u"C:\\a\\\\b", false}, {u"C:\\a/b", false},
        {u"C:\\a<b", false}, {u"C:\\a>b", false}, {u"C:\\a:b", false}, {u"C:\\a\"b", false},
        {u"C:\\a|b", false}, {u"C:\\a?b", false}, {u"C:\\a*b", false}, {u"C:\\a\tb", false},
        {u"C:\\a\x1f", false}, {u"", false}, {u"C", false}, {u"1:\\", false}, {u"\u00e9:\\", false},
        {u"\\\\server\\share", true}, {u"\\\\server\\share\\", true}, {u"\\\\server\\share\\sub dir", true},
        {u"\\\\server", false}, {u"\\\\server\\", false}, {u"\\\\\\server\\share", false},
        {u"\\\\server\\\\share", false}, {u"\\\\", false}, {u"\\single", false},
        {u"C:\\caf\u00e9\\\u4e2d", true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(IsValidFolderPath(c.path.c_str(), drives), c.ok) << Utf8(c.path);
    }
    // Without the drive list any drive letter passes; an empty list passes none.
    EXPECT_TRUE(IsValidFolderPath(u"Q:\\x", nullptr));
    EXPECT_FALSE(IsValidFolderPath(u"C:\\x", u"\0"));
    // A path of 1,023 characters is scanned to its end.
    std::u16string long_ = u"C:";
    while (long_.size() + 10 <= 1023) long_ += u"\\component";
    long_ += std::u16string(1023 - long_.size(), u'x');
    EXPECT_TRUE(IsValidFolderPath(long_.c_str(), drives));
}

std::u16string Encode(const std::u16string& escaped, size_t cch = kEncodedUrlChars) {
    std::vector<char16_t> out(cch, u'#');
    PercentEncodeNonAscii(escaped.c_str(), out.data(), cch);
    return out.data();
}

TEST(PercentEncodeNonAscii, Utf8TriplesPerCharacter) {
    EXPECT_EQ(Encode(u"http://h/a%20b?x=1"), u"http://h/a%20b?x=1");
    EXPECT_EQ(Encode(u"\u00e9"), u"%C3%A9");
    EXPECT_EQ(Encode(u"\u4e2d"), u"%E4%B8%AD");
    EXPECT_EQ(Encode(u"\U0001F600"), u"%F0%9F%98%80");
    EXPECT_EQ(Encode(u"\u07ff\u0800\uffff"), u"%DF%BF%E0%A0%80%EF%BF%BF");
    // Unpaired surrogates take three bytes; a high one at the end waits.
    EXPECT_EQ(Encode(u"a\xDC00" u"b"), u"a%ED%B0%80b");
    EXPECT_EQ(Encode(u"\xD800" u"b"), u"%ED%A0%80b");
    EXPECT_EQ(Encode(u"ab\xD83D"), u"ab");
    EXPECT_EQ(Encode(u""), u"");
}

TEST(PercentEncodeNonAscii, CutAt1559Characters) {
    // 259 three-byte characters need 2,331 characters; 1,559 are kept.
    std::u16string wide(259, u'\u4e2d');
    std::u16string got = Encode(wide);
    ASSERT_EQ(got.size(), 1559u);
    std::u16string expected;
    while (expected.size() < 1559) expected += u"%E4%B8%AD";
    EXPECT_EQ(got, expected.substr(0, 1559));
    // 259 units of four-byte characters: 129 pairs and a high surrogate left over.
    std::u16string pairs;
    for (int k = 0; k < 129; ++k) pairs += u"\U0001F600";
    pairs += u'\xD83D';
    EXPECT_EQ(Encode(pairs).size(), 129u * 12u);
    // ASCII fills the buffer to the place of the NUL.
    EXPECT_EQ(Encode(std::u16string(2000, u'a')).size(), 1559u);
}

TEST(Latin1Shield, StandInsAvoidTheTextsOwnCharactersAndRoundTrip) {
    std::u16string text = u"caf\u00e9 \u00ff\u00e9 \ue000\ue001 \u0100";
    std::u16string original = text;
    Latin1Shield shield;
    ShieldLatin1(text.data(), shield);
    for (char16_t c : text) EXPECT_FALSE(c >= 0x80 && c <= 0xFF);
    EXPECT_EQ(text[3], text[6]);  // the same letter, the same stand-in
    EXPECT_NE(text[3], u'\ue000');
    EXPECT_NE(text[3], u'\ue001');
    EXPECT_NE(text[5], u'\ue000');
    UnshieldLatin1(text.data(), shield);
    EXPECT_EQ(text, original);
}

TEST(LowerAsciiLetters, OnlyAToZ) {
    std::u16string name = u"Host-01.CORP.Example\u00c9";
    LowerAsciiLetters(name.data());
    EXPECT_EQ(name, u"host-01.corp.example\u00c9");
}

}  // namespace
