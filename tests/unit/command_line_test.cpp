#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "argv_rules.h"
#include "test_text.h"
#include "testers/command_line.h"

using namespace kel;

namespace {

using kelunit::Utf8;


std::u16string Quote(const std::u16string& v) {
    char16_t out[kQuotedValueChars];
    QuoteArgument(v, out, kQuotedValueChars);
    return out;
}

std::u16string Escape(const std::u16string& v) {
    char16_t out[kQuotedValueChars];
    EscapeInQuotes(v, out, kQuotedValueChars);
    return out;
}

TEST(CommandLine, ValuesAreQuotedOnlyWhenTheyMustBe) {
    const struct {
        std::u16string value, quoted, escaped;
    } cases[] = {
        {u"smtp.example.com", u"smtp.example.com", u"smtp.example.com"},
        {u"DOMAIN\\user", u"DOMAIN\\user", u"DOMAIN\\user"},
        {u"pass\\", u"pass\\", u"pass\\\\"},
        {u"", u"\"\"", u""},
        {u"a b", u"\"a b\"", u"a b"},
        {u"a\tb", u"\"a\tb\"", u"a\tb"},
        {u"p a\"ss\\", u"\"p a\\\"ss\\\\\"", u"p a\\\"ss\\\\"},
        {u"a\\\"b", u"\"a\\\\\\\"b\"", u"a\\\\\\\"b"},
        {u"a\\\\b c\\\\", u"\"a\\\\b c\\\\\\\\\"", u"a\\\\b c\\\\\\\\"},
        {u"|*", u"|*", u"|*"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Quote(c.value), c.quoted) << Utf8(c.value);
        EXPECT_EQ(Escape(c.value), c.escaped) << Utf8(c.value);
    }
}

TEST(CommandLine, EveryValueReadsBackAsItselfAsOneArgument) {
    const std::u16string values[] = {
        u"", u" ", u"\"", u"\\", u"\\\\", u"\\\"", u"p a\"ss\\", u"a\" -x \"b", u"\"\"", u"a\\\\\"b\\", u"\t\\\t",
        u"x\\ y", u"*|*", u"é ü", std::u16string(259, u'"'), std::u16string(259, u'\\'),
    };
    for (const std::u16string& v : values) {
        // Unquoted place: the value becomes one argument between two others.
        std::vector<std::u16string> args = kelargv::SplitArguments(u"\"C:\\t.exe\" -x " + Quote(v) + u" -y");
        ASSERT_EQ(args.size(), 4u) << Utf8(v);
        EXPECT_EQ(args[2], v) << Utf8(v);
        EXPECT_EQ(args[3], u"-y");
        // Inside the utility's quotes.
        args = kelargv::SplitArguments(u"\"C:\\u.exe\" /password=\"" + Escape(v) + u"\" \"C:\\t.exe\"");
        ASSERT_EQ(args.size(), 3u) << Utf8(v);
        EXPECT_EQ(args[1], u"/password=" + v);
        EXPECT_EQ(args[2], u"C:\\t.exe");
    }
}

TEST(CommandLine, MaskingCoversThePlainAndTheEscapedForm) {
    std::u16string line = u"x p a\"ss\\ y \"p a\\\"ss\\\\\" z";
    MaskSecretForms(line.data(), u"p a\"ss\\");
    EXPECT_EQ(line, u"x ******* y \"*********\" z");
    std::u16string text = u"\"quoted\"";
    StarBody(text.data());
    EXPECT_EQ(text, u"\"******\"");
    text = u"plain";
    StarBody(text.data());
    EXPECT_EQ(text, u"*****");
}

}  // namespace
