#include <gtest/gtest.h>

#include <string>

#include "runtime/path_text.h"

using namespace kel;

namespace {

TEST(PathText, OneTrailingSeparatorOrBackslashIsRemoved) {
    const struct {
        std::u16string in, anySeparator, backslashOnly;
    } cases[] = {
        {u"C:\\App\\", u"C:\\App", u"C:\\App"},
        {u"C:\\App/", u"C:\\App", u"C:\\App/"},
        {u"C:/App/", u"C:/App", u"C:/App/"},
        {u"C:\\App\\\\", u"C:\\App\\", u"C:\\App\\"},
        {u"C:\\App", u"C:\\App", u"C:\\App"},
        {u"\\", u"", u""},
        {u"/", u"", u"/"},
        {u"", u"", u""},
    };
    for (const auto& c : cases) {
        std::u16string any = c.in;
        RemoveTrailingSeparator(any.data());
        EXPECT_EQ(std::u16string(any.c_str()), c.anySeparator);
        std::u16string backslash = c.in;
        RemoveTrailingBackslash(backslash.data());
        EXPECT_EQ(std::u16string(backslash.c_str()), c.backslashOnly);
    }
    EXPECT_TRUE(IsPathSeparator(u'\\'));
    EXPECT_TRUE(IsPathSeparator(u'/'));
    EXPECT_FALSE(IsPathSeparator(u':'));
}

}  // namespace
