// The names of the files the DLL makes for its own use.
#include "files/new_file_names.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "test_text.h"

namespace kel {
namespace {

using kelunit::Utf8;

TEST(NewFileNames, EveryNumberOnceFromAnyStart) {
    for (uint32_t start : {0u, 1u, 0x1234u, 0xFFFEu, 0xFFFFu, 0xFFFFFFFFu}) {
        std::set<uint32_t> seen;
        for (uint32_t attempt = 0; attempt < kNewFileNumbers; ++attempt) {
            uint32_t number = NewFileNumber(start, attempt);
            ASSERT_GE(number, 1u);
            ASSERT_LE(number, kNewFileNumbers);
            seen.insert(number);
        }
        EXPECT_EQ(seen.size(), kNewFileNumbers) << start;
        // The next try begins the same round again.
        EXPECT_EQ(NewFileNumber(start, kNewFileNumbers), NewFileNumber(start, 0)) << start;
    }
    EXPECT_EQ(NewFileNumber(0x1233, 0), 0x1234u);
    EXPECT_EQ(NewFileNumber(0xFFFE, 1), 1u);
}

TEST(NewFileNames, TheSystemsTemporaryNameForm) {
    const struct {
        std::u16string folder;
        uint32_t number;
        std::u16string name;
    } cases[] = {
        {u"C:\\Kel", 0x1A2B, u"C:\\Kel\\kel1A2B.tmp"},
        {u"C:\\Kel\\", 0xF, u"C:\\Kel\\kelF.tmp"},
        {u"C:\\Kel/", 0xFFFF, u"C:\\Kel/kelFFFF.tmp"},
        {u"C:\\nul\\", 1, u"C:\\nul\\kel1.tmp"},
    };
    for (const auto& c : cases) {
        char16_t out[64];
        ASSERT_TRUE(NewFileName(c.folder.c_str(), u"kel", c.number, out, 64)) << Utf8(c.folder);
        EXPECT_EQ(std::u16string(out), c.name);
    }
    char16_t small[12];
    EXPECT_FALSE(NewFileName(u"C:\\Kel", u"kel", 0x1A2B, small, 12));
}

}  // namespace
}  // namespace kel
