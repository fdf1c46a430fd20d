#include <gtest/gtest.h>

#include <string>

#include "test_text.h"
#include "validation/grammar.h"
#include "validation/settings_checks.h"

using namespace kel;

namespace {

using kelunit::Utf8;

TEST(IsHostName, LabelsAndSeparators) {
    struct Case {
        std::u16string text;
        unsigned minimum;
        bool ok;
    } cases[] = {
        {u"smtp", 1, true},         {u"smtp", 2, false},          {u"mail.example.com", 2, true},
        {u"10.0.0.1", 4, true},     {u"_srv.example", 2, true},   {u"ends-.example", 2, true},
        {u"-starts.example", 1, false}, {u"a..b", 1, false},      {u".a", 1, false},
        {u"a.", 1, false},          {u"", 1, false},              {u"host:25", 1, false},
        {u"http://host", 1, false}, {u"a b", 1, false},           {u"[1.2.3.4]", 1, false},
        {u"h\u00f4te.example", 2, true}, {u"a.-b", 1, false},
    };
    for (const auto& c : cases) EXPECT_EQ(IsHostName(c.text, c.minimum), c.ok) << c.text.size();
}

TEST(IsEmailAddress, LocalPartDomainAndLiterals) {
    struct Case {
        std::u16string text;
        bool ok;
    } cases[] = {
        {u"user@example.com", true},     {u"user", false},              {u"@example.com", false},
        {u"user@", false},               {u"user@localhost", false},    {u"a b@example.com", true},
        {u"u@[1.2.3.4]", true},          {u"u@[255.255.255.255]", true}, {u"u@[1.2.3.256]", false},
        {u"u@[1.2.3.4", false},          {u"u@[1.2.3.4]x", false},      {u"u@[ 1. 2.\t3. 4]", true},
        {u"u@[1.2.3]", false},           {u"u@[1.2.3.4.5]", false},     {u"u@[-1.2.3.4]", false},
        {u"u@[+1.2.3.4]", true},         {u"u@[4294967297.2.3.4]", false}, {u"u@[a.2.3.4]", false},
        {u"a@b.c,d@e.f", false},         {u"a@b@c.d", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(IsEmailAddress(c.text), c.ok) << Utf8(c.text);
    }
}

TEST(IsPort, JudgedByTheLeadingNumber) {
    struct Case {
        std::u16string text;
        bool ok;
    } cases[] = {
        {u"1", true},  {u"65535", true}, {u"0", false},     {u"65536", false}, {u"abc", false},
        {u"25abc", true}, {u"  +25", true}, {u"-25", false}, {u"", false},     {u"99999999999999", false},
        {u"\t8080", true},
        // The platform's conversion takes the digits of every script it knows.
        {u"\uFF12\uFF15", true},          // fullwidth "25"
        {u"7\uFF10\uFF10\uFF10\uFF10", false},  // 70000
        {u"\u0668\u0660", true},          // Arabic-Indic 80
        {u"\u0968\u096B", true},          // Devanagari 25
        {u"\u0966", false},                // Devanagari 0
        {u"\u0BEE\u0BE6", false},         // Tamil digits are not among them
        {u"\u00B2\u00B3", false},         // superscripts are no digits
    };
    for (const auto& c : cases) EXPECT_EQ(IsPort(c.text), c.ok) << Utf8(c.text);
    EXPECT_EQ(ToLong32(u"99999999999"), 2147483647L);
    EXPECT_EQ(ToLong32(u"-99999999999"), -2147483647L - 1);
}

TEST(SettingsVerdicts, OnlyTheFirstFailureIsReported) {
    char16_t verdict[kVerdictChars];
    SmtpSettingsVerdict({u"bad", u"", u"0", u""}, verdict, kVerdictChars);
    EXPECT_EQ(std::u16string(verdict), u"[STR_EMAIL_ADDRESS_INVALID|bad]");
    SmtpSettingsVerdict({u"", u"", u"", u"x@y"}, verdict, kVerdictChars);
    EXPECT_EQ(std::u16string(verdict), u"[STR_EMAIL_ADDRESS_INVALID|x@y]");
    ProxySettingsVerdict({u"bad host", u"0"}, verdict, kVerdictChars);
    EXPECT_EQ(std::u16string(verdict), u"[STR_PROXY_ADDRESS_INVALID]");
    ProxySettingsVerdict({u"", u"0"}, verdict, kVerdictChars);
    EXPECT_EQ(std::u16string(verdict), u"[STR_PROXY_PORT_INVALID]");
}

}  // namespace
