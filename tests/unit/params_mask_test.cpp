#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "programs/argument_mask.h"
#include "runtime/params.h"
#include "test_text.h"
#include "text/mask.h"

using namespace kel;

namespace {

using kelunit::Utf8;

struct SplitCase {
    std::u16string data;
    size_t count;
    bool ok;
    std::vector<std::u16string> fields;
};

TEST(ParseParameters, SplitsIntoTheFieldsAnActionNeeds) {
    const SplitCase cases[] = {
        {u"a|b", 2, true, {u"a", u"b"}},
        {u"a|b|c", 2, true, {u"a", u"b"}},
        {u"a|", 2, true, {u"a", u""}},
        {u"||", 3, true, {u"", u"", u""}},
        {u"a", 2, false, {}},
        {u"", 2, false, {}},
        {u"", 1, true, {u""}},
        {u"whole|text", 1, true, {u"whole"}},
        {u"a|b|c|d|e", 5, true, {u"a", u"b", u"c", u"d", u"e"}},
        {u"a|b|c|d", 5, false, {}},
    };
    for (const SplitCase& c : cases) {
        std::u16string text = c.data;
        char16_t* fields[8] = {};
        ASSERT_EQ(ParseParameters(text.data(), c.count, fields), c.ok);
        if (!c.ok) continue;
        for (size_t k = 0; k < c.count; ++k) EXPECT_EQ(std::u16string(fields[k]), c.fields[k]);
    }
}

std::u16string Masked(std::u16string text, std::u16string_view secret) {
    MaskSecret(text.data(), secret);
    return text;
}

TEST(MaskSecret, OverwritesEveryOccurrenceExactly) {
    EXPECT_EQ(Masked(u"-p pw -q pw", u"pw"), u"-p ** -q **");
    EXPECT_EQ(Masked(u"PW pw", u"pw"), u"PW **");
    EXPECT_EQ(Masked(u"no secret", u""), u"no secret");
    EXPECT_EQ(Masked(u"aaaa", u"aa"), u"****");
    EXPECT_EQ(Masked(u"aaa", u"aa"), u"**a");
    EXPECT_EQ(Masked(u"secret", u"secret-longer"), u"secret");
}

TEST(MaskSecret, EndsForASecretOfStars) {
    EXPECT_EQ(Masked(u"x *** y ***", u"***"), u"x *** y ***");
    EXPECT_EQ(Masked(u"**", u"*"), u"**");
}

std::u16string PasswordsMasked(const std::u16string& line) {
    char16_t text[kLogChars];
    StringCchCopyW(text, kLogChars, line.c_str());
    MaskPasswordArguments(text);
    return text;
}

TEST(MaskPasswordArguments, TheValueOfEveryArgumentNamedAsAPasswordIsStarred) {
    const struct {
        std::u16string line, masked;
    } cases[] = {
        {u"\"C:\\Kel\\setup.exe\" /password=\"Secret1\" /q", u"\"C:\\Kel\\setup.exe\" /password=\"*******\" /q"},
        {u"setup.exe /password=Secret1 /q", u"setup.exe /password=******* /q"},
        {u"setup.exe -password Secret1 -q", u"setup.exe -password ******* -q"},
        {u"setup.exe --db-password=Secret1 --db-user=sa", u"setup.exe --db-password=******* --db-user=sa"},
        // Any letter case, names that only hold the word, "=" or ":".
        {u"s.exe /PassWord=a /DBPASSWORD:b SERVICE_PASSWORD=c --Password d -passwordfile e",
         u"s.exe /PassWord=* /DBPASSWORD:* SERVICE_PASSWORD=* --Password * -passwordfile *"},
        // A quote or a blank inside the value, escapes, a whole argument in quotes.
        {u"s.exe /password=\"p a\\\"ss\\\\\" /q", u"s.exe /password=\"*********\" /q"},
        {u"s.exe /password=a\"b c\"d /q", u"s.exe /password=*\"***\"* /q"},
        {u"s.exe \"/password=a b\" /q", u"s.exe \"/password=***\" /q"},
        {u"s.exe \"-password\" \"a b\" /q", u"s.exe \"-password\" \"***\" /q"},
        {u"s.exe /password=\"a b", u"s.exe /password=\"***"},
        // The shell's reading of a run of quotes takes " y" into the value as well.
        {u"s.exe /password=\"\"\"\"x y", u"s.exe /password=\"\"*\"***"},
        // What is not a password's value stays.
        {u"s.exe /user=admin /password= /q password x", u"s.exe /user=admin /password= /q password x"},
        {u"s.exe /log:C:\\password.log C:\\passwords\\a.txt -password", u"s.exe /log:C:\\password.log C:\\passwords\\a.txt -password"},
        {u"\"C:\\password=x\\setup.exe\" /q", u"\"C:\\password=x\\setup.exe\" /q"},
        {u"C:\\-password\\setup.exe y", u"C:\\-password\\setup.exe y"},
        // The value of an option is the next argument, whatever it looks like;
        // that argument names nothing itself.
        {u"s.exe -password -password x", u"s.exe -password ********* x"},
        {u"s.exe /password:a=b\t-pwd=c", u"s.exe /password:***\t-pwd=c"},
        {u"", u""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(PasswordsMasked(c.line), c.masked) << Utf8(c.line);
    }
}

}  // namespace
