#include <gtest/gtest.h>

#include <string>

#include "system/script_engine_rules.h"
#include "system/shortcut_paths.h"
#include "test_text.h"
#include "text/text.h"

using namespace kel;
using kelunit::Utf8;

namespace {

TEST(ShortcutPath, OneTrailingSeparatorIsDropped) {
    const struct {
        const char16_t* folder;
        const char16_t* name;
        const char16_t* path;
    } cases[] = {
        {u"C:\\prep", u"Console.lnk", u"C:\\prep\\Console.lnk"},
        {u"C:\\prep\\", u"Console.lnk", u"C:\\prep\\Console.lnk"},
        {u"C:\\prep/", u"Console.lnk", u"C:\\prep\\Console.lnk"},
        {u"C:\\prep\\\\", u"Console.lnk", u"C:\\prep\\\\Console.lnk"},
        {u"", u"a|b.lnk", u"\\a|b.lnk"},
        {u"C:\\prep", u"", u"C:\\prep\\"},
    };
    for (const auto& c : cases) {
        char16_t path[kPathChars];
        ShortcutPath(path, kPathChars, c.folder, c.name);
        EXPECT_EQ(std::u16string(path), c.path);
    }
}

TEST(ShortcutPath, CutTo259Characters) {
    std::u16string folder(300, u'f');
    char16_t path[kPathChars];
    ShortcutPath(path, kPathChars, folder.c_str(), u"x.lnk");
    EXPECT_EQ(std::u16string(path), std::u16string(259, u'f'));
}

TEST(ShortcutName, OnlyAPlainFileNameStaysOnTheDesktop) {
    const struct {
        const char16_t* name;
        bool plain;
    } cases[] = {
        {u"Console.lnk", true},
        {u"kel Console.lnk", true},
        {u"a|b.lnk", true},
        {u".hidden.lnk", true},
        {u"..x.lnk", true},
        {u"", true},  // names the folder itself; the copy and the delete fail on it
        {u"..\\x.lnk", false},
        {u"../x.lnk", false},
        {u"sub\\x.lnk", false},
        {u"C:\\x.lnk", false},
        {u"\\\\server\\share\\x.lnk", false},
        {u".", false},
        {u"..", false},
        {u"...", false},
        {u"x.lnk.", false},
        {u"x.lnk ", false},
        {u" ", false},
    };
    for (const auto& c : cases) EXPECT_EQ(IsPlainFileName(c.name), c.plain) << Utf8(c.name);
}

TEST(VbscriptRegistration, CommandQuotesToolAndLibrary) {
    char16_t command[kPathChars];
    VbscriptRegistrationCommand(u"C:\\Windows\\system32", command, kPathChars);
    EXPECT_EQ(std::u16string(command),
              u"\"C:\\Windows\\system32\\regsvr32.exe\" /s \"C:\\Windows\\system32\\vbscript.dll\"");
    std::u16string longFolder(200, u'd');
    VbscriptRegistrationCommand(longFolder.c_str(), command, kPathChars);
    EXPECT_EQ(std::u16string(command).size(), 259u);
}

TEST(Wow64, IsWow64Process2DecidesWhereItAnswers) {
    const struct {
        Wow64Answers answers;
        bool wow64;
    } cases[] = {
        // x86 process on x64: both agree.
        {{true, true, 0x14c, true, true, true}, true},
        // x86 process on ARM64, where IsWow64Process says no.
        {{true, true, 0x14c, true, true, false}, true},
        // Native process.
        {{true, true, 0, true, true, false}, false},
        // Older systems: IsWow64Process alone.
        {{false, false, 0, true, true, true}, true},
        {{false, false, 0, true, true, false}, false},
        {{true, false, 0x14c, true, true, true}, true},
        {{true, false, 0, true, false, true}, false},
        {{false, false, 0, false, false, false}, false},
    };
    for (const auto& c : cases) EXPECT_EQ(RunsUnderWow64(c.answers), c.wow64);
}

}  // namespace
