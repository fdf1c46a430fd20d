// The mail and proxy settings checks end to end, through the DLL's exports.
#include "support/wine_test.h"

#include <cwchar>

#include "text/text.h"

using namespace kelt;

namespace {

struct SmtpCase {
    std::wstring email, address, port, from, verdict;
};

TEST(CheckSmtpSettings, VerdictIsTheFirstFailingValue) {
    const SmtpCase cases[] = {
        {L"", L"", L"", L"", L""},
        {L"user@example.com", L"smtp", L"25", L"kel@mail.example.org", L""},
        {L"user@localhost", L"", L"", L"", L"[STR_EMAIL_ADDRESS_INVALID|user@localhost]"},
        {L"user@[10.0.0.255]", L"", L"", L"", L""},
        {L"user@[10.0.0.256]", L"", L"", L"", L"[STR_EMAIL_ADDRESS_INVALID|user@[10.0.0.256]]"},
        {L"a@b.c; d@e.f", L"", L"", L"", L"[STR_EMAIL_ADDRESS_INVALID|a@b.c; d@e.f]"},
        {L"", L"smtp.example.com:25", L"", L"", L"[STR_SMTP_ADDRESS_INVALID]"},
        {L"", L"", L"0", L"", L"[STR_SMTP_PORT_INVALID]"},
        {L"", L"", L"25abc", L"", L""},
        {L"", L"", L"", L"@example.com", L"[STR_EMAIL_ADDRESS_INVALID|@example.com]"},
        {L"bad", L"", L"99999", L"", L"[STR_EMAIL_ADDRESS_INVALID|bad]"},
        {L"", L"bad host", L"0", L"x", L"[STR_SMTP_ADDRESS_INVALID]"},
        {L"n\u00e9@h\u00f4te.example", L"", L"", L"", L""},
        {L"", L"", L"\uFF12\uFF15", L"", L""},                              // fullwidth 25
        {L"", L"", L"7\uFF10\uFF10\uFF10\uFF10", L"", L"[STR_SMTP_PORT_INVALID]"},  // 70000
    };
    for (const SmtpCase& c : cases) {
        Session s;
        ASSERT_EQ(s.OpenError(), 0u);
        s.Set(L"SMTP_EMAIL", c.email);
        s.Set(L"SMTP_ADDRESS", c.address);
        s.Set(L"SMTP_PORT", c.port);
        s.Set(L"SMTP_FROM", c.from);
        EXPECT_EQ(s.Call("kelCheckSMTPSettingsMsi"), 0u);
        EXPECT_EQ(s.Get(L"SMTP_SETTINGS_CHECK"), c.verdict) << kelh::Utf8(c.email + L" " + c.address);
        EXPECT_TRUE(s.Messages().empty());
    }
}

TEST(CheckSmtpSettings, ClearsAnEarlierVerdict) {
    Session s;
    s.Set(L"SMTP_SETTINGS_CHECK", L"[STR_SMTP_PORT_INVALID]");
    s.Set(L"SMTP_PORT", L"25");
    s.Call("kelCheckSMTPSettingsMsi");
    EXPECT_EQ(s.Get(L"SMTP_SETTINGS_CHECK"), L"");
    ASSERT_EQ(s.PropertiesSet().size(), 1u);
    EXPECT_EQ(s.PropertiesSet()[0].first, L"SMTP_SETTINGS_CHECK");
}

TEST(CheckSmtpSettings, ALongAddressIsCheckedAsFarAsItWasRead) {
    // 259 characters are read: the "." and the second label beyond that are lost.
    Session s;
    std::wstring email = L"a@" + std::wstring(257, L'b') + L".example";
    s.Set(L"SMTP_EMAIL", email);
    s.Call("kelCheckSMTPSettingsMsi");
    EXPECT_EQ(s.Get(L"SMTP_SETTINGS_CHECK"), L"[STR_EMAIL_ADDRESS_INVALID|" + email.substr(0, 259) + L"]");
}

TEST(CheckProxySettings, VerdictIsTheFirstFailingValue) {
    const std::wstring cases[][3] = {
        {L"", L"", L""},
        {L"proxy", L"3128", L""},
        {L"http://proxy", L"3128", L"[STR_PROXY_ADDRESS_INVALID]"},
        {L"proxy:3128", L"", L"[STR_PROXY_ADDRESS_INVALID]"},
        {L"proxy", L"65536", L"[STR_PROXY_PORT_INVALID]"},
        {L"proxy", L"65535", L""},
        {L"-proxy", L"x", L"[STR_PROXY_ADDRESS_INVALID]"},
    };
    for (const auto& c : cases) {
        Session s;
        s.Set(L"PROXY_ADDRESS", c[0]);
        s.Set(L"PROXY_PORT", c[1]);
        EXPECT_EQ(s.Call("kelCheckProxySettingsMsi"), 0u);
        EXPECT_EQ(s.Get(L"PROXY_SETTINGS_CHECK"), c[2]) << kelh::Utf8(c[0] + L" " + c[1]);
    }
}

TEST(Checks, LeaveNoHandleOpen) {
    EXPECT_EQ(InstallerHandlesLeftBy([](Session& s) {
        s.Set(L"SMTP_EMAIL", L"bad");
        s.Call("kelCheckSMTPSettingsMsi");
        s.Call("kelCheckProxySettingsMsi");
    }), 0);
    Session s;
    EXPECT_EQ(KernelHandlesLeftBy([&] { s.Call("kelCheckSMTPSettingsMsi"); }), 0);
}

// The port check converts as the platform's own wcstol does: the same
// characters count as digits, with the same values.
TEST(PortDigits, AreTheDigitsOfThePlatformsConversion) {
    for (unsigned c = 1; c < 0x10000; ++c) {
        if (c >= 0xD800 && c <= 0xDFFF) continue;
        const wchar_t text[] = {static_cast<wchar_t>(c), 0};
        wchar_t* end = nullptr;
        long platform = wcstol(text, &end, 10);
        int digit = kel::DecimalDigitValue(static_cast<char16_t>(c));
        if (end == text + 1) {
            EXPECT_EQ(digit, platform) << std::hex << c;
        } else {
            EXPECT_EQ(digit, -1) << std::hex << c;
        }
    }
}

}  // namespace
