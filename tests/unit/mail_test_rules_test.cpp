// The mail test: the mail tester's command line and its logged copy, and
// the outcome table.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "argv_rules.h"
#include "fixed_text.h"
#include "test_text.h"
#include "testers/mail_test_rules.h"

using namespace kel;

namespace {

using kelunit::Utf8;

struct Mail {
    std::u16string tester = u"C:\\Program Files\\Kel\\mailtest.exe", address = u"smtp.example.com", port = u"25",
                   ssl = u"", user = u"", password = u"", from = u"kel@example.com", email = u"admin@example.com",
                   result = u"C:\\Kel\\kel1A2B.tmp";

    // True when the line fitted its buffer.
    bool Build(std::u16string& line, std::u16string& logged) const {
        MailTestSettings in;
        kelfixed::Put(in.tester, tester);
        kelfixed::Put(in.address, address);
        kelfixed::Put(in.port, port);
        kelfixed::Put(in.ssl, ssl);
        kelfixed::Put(in.user, user);
        kelfixed::Put(in.password, password);
        kelfixed::Put(in.from, from);
        kelfixed::Put(in.email, email);
        char16_t l[kMailCommandChars], g[kMailCommandChars];
        bool whole = BuildMailCommandLine(in, result.c_str(), l, g);
        line = l;
        logged = g;
        return whole;
    }
};

TEST(MailCommandLine, OrdinaryValuesGiveTheDocumentedLine) {
    const struct {
        std::u16string ssl, user, password, line;
    } cases[] = {
        {u"", u"", u"secret",
         u"\"C:\\Program Files\\Kel\\mailtest.exe\" -h smtp.example.com -p 25 -a kel@example.com -r admin@example.com "
         u"-o 65001 -t 30 -f \"C:\\Kel\\kel1A2B.tmp\""},
        {u"YES", u"mailer", u"secret",
         u"\"C:\\Program Files\\Kel\\mailtest.exe\" -h smtp.example.com -p 25 -s -l mailer -d secret -a "
         u"kel@example.com -r admin@example.com -o 65001 -t 30 -f \"C:\\Kel\\kel1A2B.tmp\""},
        {u"true", u"mailer", u"secret",
         u"\"C:\\Program Files\\Kel\\mailtest.exe\" -h smtp.example.com -p 25 -l mailer -d secret -a "
         u"kel@example.com -r admin@example.com -o 65001 -t 30 -f \"C:\\Kel\\kel1A2B.tmp\""},
        {u"1", u"DOMAIN\\mailer", u"s\\e|c*", 
         u"\"C:\\Program Files\\Kel\\mailtest.exe\" -h smtp.example.com -p 25 -l DOMAIN\\mailer -d s\\e|c* -a "
         u"kel@example.com -r admin@example.com -o 65001 -t 30 -f \"C:\\Kel\\kel1A2B.tmp\""},
    };
    for (const auto& c : cases) {
        Mail m;
        m.ssl = c.ssl;
        m.user = c.user;
        m.password = c.password;
        std::u16string line, logged;
        EXPECT_TRUE(m.Build(line, logged));
        EXPECT_EQ(line, c.line);
        EXPECT_EQ(logged.size(), line.size());
        EXPECT_EQ(logged.find(c.password), std::u16string::npos) << Utf8(logged);
    }
}

TEST(MailCommandLine, TypedValuesStayOneArgumentEachAndThePasswordIsStarred) {
    Mail m;
    m.address = u"smtp.example.com -x";
    m.port = u"";
    m.user = u"mail user";
    m.password = u"p a\"ss\\";
    m.from = u"a\" -f \"C:\\evil";
    m.ssl = u"yes";
    std::u16string line, logged;
    m.Build(line, logged);
    std::vector<std::u16string> args = kelargv::SplitArguments(line);
    const std::vector<std::u16string> expected = {
        m.tester, u"-h", m.address, u"-p", u"", u"-s", u"-l", m.user, u"-d", m.password, u"-a", m.from,
        u"-r", m.email, u"-o", u"65001", u"-t", u"30", u"-f", m.result};
    EXPECT_EQ(args, expected);
    EXPECT_EQ(logged.size(), line.size());
    EXPECT_EQ(logged.find(u"p a"), std::u16string::npos) << Utf8(logged);
    EXPECT_NE(logged.find(u" -d \"*********\" -a "), std::u16string::npos) << Utf8(logged);
    EXPECT_EQ(kelargv::SplitArguments(logged).size(), expected.size());
}

TEST(MailCommandLine, ALineOfMoreThan1559CharactersIsReportedCut) {
    Mail m;
    m.tester = std::u16string(259, u't');
    m.address = std::u16string(259, u'h');
    m.port = std::u16string(259, u'p');
    m.user = u"u";
    m.password = std::u16string(259, u'w');
    m.from = std::u16string(259, u'f');
    m.email = u"e";
    std::u16string line, logged;
    ASSERT_TRUE(m.Build(line, logged));
    const size_t oneLetter = line.size();
    for (size_t length : {kMailCommandChars - 2, kMailCommandChars - 1, kMailCommandChars, kMailCommandChars + 40}) {
        m.email = std::u16string(length - oneLetter + 1, u'e');
        bool whole = m.Build(line, logged);
        EXPECT_EQ(whole, length < kMailCommandChars) << length;
        EXPECT_EQ(line.size(), std::min(length, kMailCommandChars - 1)) << length;
        EXPECT_EQ(logged.size(), line.size()) << length;
    }
}

TEST(MailCommandLine, LongValuesAreCutAtTheEndOnlyAndTheCutPasswordIsStillStarred) {
    Mail m;
    m.tester = std::u16string(259, u't');
    m.address = std::u16string(259, u'h');
    m.port = std::u16string(259, u'"');
    m.user = std::u16string(259, u' ');
    m.password = std::u16string(259, u'"');
    m.from = u"f";
    std::u16string line, logged;
    EXPECT_FALSE(m.Build(line, logged));
    EXPECT_EQ(line.size(), kMailCommandChars - 1);
    EXPECT_EQ(logged.size(), line.size());
    // The line is cut inside the password: no "\"" run of it may reach the log,
    // and every argument before it is whole.
    std::vector<std::u16string> args = kelargv::SplitArguments(line);
    ASSERT_EQ(args.size(), 9u);
    EXPECT_EQ(args[2], m.address);
    EXPECT_EQ(args[4], m.port);
    EXPECT_EQ(args[6], m.user);
    EXPECT_EQ(args[7], u"-d");
    // The password's escapes were cut too: at most a lone backslash of one is left.
    std::u16string cut = args[8];
    if (!cut.empty() && cut.back() == u'\\') cut.pop_back();
    EXPECT_FALSE(cut.empty());
    EXPECT_EQ(cut.find_first_not_of(u'"'), std::u16string::npos);
    size_t at = logged.find(u" -d \"");
    ASSERT_NE(at, std::u16string::npos);
    EXPECT_EQ(logged.substr(at + 5).find_first_not_of(u'*'), std::u16string::npos) << Utf8(logged.substr(at));
}

TEST(MailTestRules, TheFirstMatchingRowDecides) {
    const struct {
        uint32_t error;
        std::u16string systemText, sendSuccess, failure, message, type;
    } cases[] = {
        {2, u"File not found.\r\n", u"1", u"", u"[STR_CANNOT_TEST_SMTP]\nFile not found.\r\n", u"Error"},
        {424242, u"", u"1", u"", u"[STR_CANNOT_TEST_SMTP]", u"Error"},
        {0, u"", u"1", u"ignored", u"[STR_SMTP_TEST_OK]", u"Message"},
        {0, u"", u"true", u"refused", u"[STR_SMTP_TEST_FAIL]\nrefused", u"Error"},
        {0, u"", u"", u"", u"[STR_SMTP_TEST_FAIL]\n", u"Error"},
        {0, u"", u"1 ", u"x", u"[STR_SMTP_TEST_FAIL]\nx", u"Error"},
    };
    for (const auto& c : cases) {
        TestOutcome outcome;
        DecideMailTest(c.error, c.systemText.c_str(), c.sendSuccess.c_str(), c.failure.c_str(), outcome);
        EXPECT_EQ(std::u16string(outcome.message), c.message);
        EXPECT_EQ(std::u16string(outcome.type), c.type);
    }
    // A failure text of more than 1002 characters is cut to keep 1023 in all.
    std::u16string failure(1500, u'f');
    TestOutcome outcome;
    DecideMailTest(0, u"", u"0", failure.c_str(), outcome);
    EXPECT_EQ(std::u16string(outcome.message), u"[STR_SMTP_TEST_FAIL]\n" + std::u16string(1002, u'f'));
    EXPECT_TRUE(IsSslOn(u"YES") && IsSslOn(u"yes") && !IsSslOn(u"1") && !IsSslOn(u"true"));
}

}  // namespace
