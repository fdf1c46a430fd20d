#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "runtime/mask.h"
#include "runtime/params.h"

using namespace kel;

namespace {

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

}  // namespace
