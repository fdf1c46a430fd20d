#include <gtest/gtest.h>

#include <string>

#include "files/path_text.h"
#include "test_text.h"

using namespace kel;

namespace {

using kelunit::Utf8;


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

TEST(PathText, ARootKeepsItsSeparator) {
    const struct {
        std::u16string in, out;
    } cases[] = {
        {u"C:\\", u"C:\\"},
        {u"C:/", u"C:/"},
        {u"\\\\server\\share\\", u"\\\\server\\share\\"},
        {u"\\\\?\\C:\\", u"\\\\?\\C:\\"},
        {u"\\\\?\\UNC\\server\\share\\", u"\\\\?\\UNC\\server\\share\\"},
        {u"C:\\App\\..\\", u"C:\\App\\..\\"},
        {u"\\", u"\\"},
        {u"\\\\?\\GLOBALROOT\\Device\\HarddiskVolume1\\", u"\\\\?\\GLOBALROOT\\Device\\HarddiskVolume1\\"},
        // Below a root, or relative, one separator goes as before.
        {u"C:\\App\\", u"C:\\App"},
        {u"C:\\App/", u"C:\\App"},
        {u"\\\\server\\share\\App\\", u"\\\\server\\share\\App"},
        {u"C:\\App\\\\", u"C:\\App\\"},
        {u"App\\", u"App"},
        {u"C:App\\", u"C:App"},
        {u"C:\\App", u"C:\\App"},
        {u"", u""},
    };
    for (const auto& c : cases) {
        std::u16string path = c.in;
        RemoveTrailingSeparatorKeepingRoot(path.data());
        EXPECT_EQ(std::u16string(path.c_str()), c.out) << Utf8(c.in);
    }
}

TEST(PathText, EitherSeparatorNamesThePlace) {
    const struct {
        std::u16string a, b;
        bool same;
    } cases[] = {
        {u"C:/App/Data/db.sdf", u"C:/App/Data\\db.sdf", true},
        {u"C:\\App\\Data\\db.sdf", u"c:/app/data/DB.SDF", true},
        {u"C:\\App\\Data\\db.sdf", u"C:\\App\\Data\\db.sdf", true},
        {u"C:\\App\\Data\\db.sdf", u"C:\\App\\Data\\db.sd", false},
        {u"C:\\App\\Data\\db.sdf", u"C:\\App\\Datadb.sdf", false},
        {u"C:\\App\\Data\\db.sdf", u"C:\\App\\Data\\\\db.sdf", false},
        {u"C:\\App\\Data:db.sdf", u"C:\\App\\Data\\db.sdf", false},
        {u"", u"", true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(SamePathText(c.a, c.b), c.same) << Utf8(c.a) << " " << Utf8(c.b);
        EXPECT_EQ(SamePathText(c.b, c.a), c.same) << Utf8(c.b) << " " << Utf8(c.a);
    }
    // Letters are compared by the rule given; separators never are.
    auto exact = [](char16_t a, char16_t b) { return a == b; };
    EXPECT_FALSE(SamePathText(u"C:\\App", u"C:\\APP", exact));
    EXPECT_TRUE(SamePathText(u"C:\\App", u"C:/App", exact));

    EXPECT_TRUE(StartsWithPathText(u"C:/App/Data", u"c:\\app"));
    EXPECT_TRUE(StartsWithPathText(u"C:\\AppData", u"C:\\App"));
    EXPECT_FALSE(StartsWithPathText(u"C:\\Ap", u"C:\\App"));
    EXPECT_FALSE(StartsWithPathText(u"D:\\App", u"C:\\App"));
    EXPECT_TRUE(StartsWithPathText(u"D:\\App", u""));
}

TEST(PathText, ANamedFolderAndItsFinalPath) {
    const struct {
        std::u16string named, final;
        bool same;
    } cases[] = {
        {u"C:\\ProgramData\\Kel\\Mirror", u"\\\\?\\C:\\ProgramData\\Kel\\Mirror", true},
        {u"C:\\programdata\\kel\\mirror\\", u"\\\\?\\C:\\ProgramData\\Kel\\Mirror", true},
        {u"\\\\?\\C:\\ProgramData\\Kel\\Mirror", u"\\\\?\\C:\\ProgramData\\Kel\\Mirror", true},
        {u"\\\\.\\C:\\ProgramData\\Kel\\Mirror", u"\\\\?\\C:\\ProgramData\\Kel\\Mirror", true},
        {u"\\\\server\\share\\Mirror", u"\\\\?\\UNC\\server\\share\\Mirror", true},
        {u"\\\\?\\unc\\server\\share\\Mirror", u"\\\\?\\UNC\\server\\share\\Mirror", true},
        // A link on the way leads elsewhere.
        {u"C:\\ProgramData\\Kel\\Mirror", u"\\\\?\\C:\\Windows\\System32", false},
        {u"C:\\ProgramData\\Kel\\Mirror", u"\\\\?\\C:\\ProgramData\\Kel\\Mirror\\x", false},
        // A drive letter mapped onto a share, or a share's folder that is also a drive path.
        {u"Q:\\Mirror", u"\\\\?\\UNC\\server\\share\\Mirror", false},
        {u"\\\\C:\\Mirror", u"\\\\?\\C:\\Mirror", false},
        {u"C:\\ProgramData\\Kel\\Mirror", u"", false},
    };
    for (const auto& c : cases) EXPECT_EQ(SameLocation(c.named, c.final), c.same) << Utf8(c.named) << " " << Utf8(c.final);
}

TEST(PathText, AnEntryOpenedByNameAndItsFinalPath) {
    const struct {
        std::u16string folderFinal, name, entryFinal;
        bool own;
    } cases[] = {
        {u"\\\\?\\C:\\Data", u"db.sdf", u"\\\\?\\C:\\Data\\db.sdf", true},
        {u"\\\\?\\C:\\Data", u"DB.SDF", u"\\\\?\\C:\\data\\db.sdf", true},
        {u"\\\\?\\C:\\", u"Data", u"\\\\?\\C:\\Data", true},
        {u"\\\\?\\UNC\\server\\share\\Data", u"x", u"\\\\?\\UNC\\server\\share\\Data\\x", true},
        // Wine spells a final path without the name's trailing dots and blanks.
        {u"\\\\?\\C:\\Data", u"db.sdf.", u"\\\\?\\C:\\Data\\db.sdf.", true},
        {u"\\\\?\\C:\\Data", u"db.sdf.", u"\\\\?\\C:\\Data\\db.sdf", true},
        {u"\\\\?\\C:\\Data", u"db.sdf . ", u"\\\\?\\C:\\Data\\db.sdf", true},
        {u"\\\\?\\C:\\Data", u"x.", u"\\\\?\\C:\\Data\\x", true},
        // The plain name is never taken for one with dots behind it.
        {u"\\\\?\\C:\\Data", u"db.sdf", u"\\\\?\\C:\\Data\\db.sdf.", false},
        {u"\\\\?\\C:\\Data", u"...", u"\\\\?\\C:\\Data\\", false},
        // A link's target, a folder moved away, another entry, a deeper one.
        {u"\\\\?\\C:\\Data", u"sub", u"\\\\?\\C:\\Windows\\System32", false},
        {u"\\\\?\\C:\\Data", u"sub", u"\\\\?\\C:\\Moved\\sub", false},
        {u"\\\\?\\C:\\Data", u"sub", u"\\\\?\\C:\\Data\\other", false},
        {u"\\\\?\\C:\\Data", u"sub", u"\\\\?\\C:\\Data\\sub\\x", false},
        {u"\\\\?\\C:\\Data", u"sub", u"\\\\?\\C:\\Datasub", false},
        {u"\\\\?\\C:\\Data", u"sub", u"\\\\?\\C:\\Data\\", false},
        {u"\\\\?\\C:\\Data", u"", u"\\\\?\\C:\\Data\\", false},
        {u"", u"sub", u"sub", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(IsEntryOfFolder(c.folderFinal, c.name, c.entryFinal), c.own)
            << Utf8(c.folderFinal) << " " << Utf8(c.name) << " " << Utf8(c.entryFinal);
    }
}

// A path behind "\\?\" is split as written: the folder and the name the
// system's file calls will take, with nothing resolved or dropped.
TEST(PathText, ALiteralPathSplitsAsWritten) {
    const struct {
        std::u16string path;
        bool split;
        std::u16string folder, name;
    } cases[] = {
        {u"\\\\?\\C:\\Data\\sub\\keep.txt", true, u"\\\\?\\C:\\Data\\sub\\", u"keep.txt"},
        // Trailing dots and blanks are part of the name, or of the folder's.
        {u"\\\\?\\C:\\Data\\sub\\keep.txt.", true, u"\\\\?\\C:\\Data\\sub\\", u"keep.txt."},
        {u"\\\\?\\C:\\Data\\sub.\\new.txt", true, u"\\\\?\\C:\\Data\\sub.\\", u"new.txt"},
        {u"\\\\?\\C:\\Data\\sub \\new.txt ", true, u"\\\\?\\C:\\Data\\sub \\", u"new.txt "},
        {u"\\\\?\\C:\\keep.txt", true, u"\\\\?\\C:\\", u"keep.txt"},
        {u"\\\\?\\UNC\\server\\share\\keep.txt", true, u"\\\\?\\UNC\\server\\share\\", u"keep.txt"},
        {u"\\\\?\\Volume{12345678-1234-1234-1234-123456789abc}\\x", true,
         u"\\\\?\\Volume{12345678-1234-1234-1234-123456789abc}\\", u"x"},
        // What the file systems refuse in a name, or would resolve.
        {u"\\\\?\\C:\\Data\\..\\keep.txt", false, u"", u""},
        {u"\\\\?\\C:\\Data\\sub\\..", false, u"", u""},
        {u"\\\\?\\C:\\Data\\.\\keep.txt", false, u"", u""},
        {u"\\\\?\\C:\\Data/sub/keep.txt", false, u"", u""},
        {u"\\\\?\\C:\\Data\\\\keep.txt", false, u"", u""},
        {u"\\\\?\\C:\\Data\\sub\\", false, u"", u""},
        // A root, a device, and what is not in the form at all.
        {u"\\\\?\\C:\\", false, u"", u""},
        {u"\\\\?\\C:", false, u"", u""},
        {u"\\\\?\\UNC\\server\\share", false, u"", u""},
        {u"\\\\?\\GLOBALROOT\\Device\\HarddiskVolume1\\x", false, u"", u""},
        {u"\\\\.\\C:\\Data\\keep.txt", false, u"", u""},
        {u"//?/C:/Data/keep.txt", false, u"", u""},
        {u"C:\\Data\\keep.txt", false, u"", u""},
        {u"", false, u"", u""},
    };
    for (const auto& c : cases) {
        LiteralParts parts;
        ASSERT_EQ(SplitLiteralPath(c.path, parts), c.split) << Utf8(c.path);
        if (!c.split) continue;
        EXPECT_EQ(std::u16string(parts.folder), c.folder) << Utf8(c.path);
        EXPECT_EQ(std::u16string(parts.name), c.name) << Utf8(c.path);
    }
    EXPECT_TRUE(IsLiteralPath(u"\\\\?\\C:\\x"));
    EXPECT_FALSE(IsLiteralPath(u"//?/C:/x"));
    EXPECT_FALSE(IsLiteralPath(u"\\\\.\\C:\\x"));
    EXPECT_FALSE(IsLiteralPath(u"\\\\?"));
}

// A path the system normalised is written behind "\\?\" once, so that no
// later call normalises it again.
TEST(PathText, ANormalisedPathIsWrittenInTheLiteralForm) {
    const struct {
        std::u16string full;
        bool written;
        std::u16string literal;
    } cases[] = {
        {u"C:\\Data\\keep.txt", true, u"\\\\?\\C:\\Data\\keep.txt"},
        {u"C:\\", true, u"\\\\?\\C:\\"},
        {u"\\\\server\\share\\keep.txt", true, u"\\\\?\\UNC\\server\\share\\keep.txt"},
        {u"\\\\.\\C:\\Data\\keep.txt", true, u"\\\\?\\C:\\Data\\keep.txt"},
        {u"\\\\?\\C:\\Data\\keep.txt.", true, u"\\\\?\\C:\\Data\\keep.txt."},
        {u"\\\\.\\pipe\\name", true, u"\\\\?\\pipe\\name"},
        {u"Data\\keep.txt", false, u""},
        {u"C:keep.txt", false, u""},
        {u"\\Data\\keep.txt", false, u""},
        {u"", false, u""},
    };
    for (const auto& c : cases) {
        char16_t out[64] = u"untouched";
        ASSERT_EQ(WriteLiteralForm(c.full, out, 64), c.written) << Utf8(c.full);
        if (c.written) EXPECT_EQ(std::u16string(out), c.literal) << Utf8(c.full);
    }
    // "\\?\UNC\" in front makes "\\s\x" (5 characters) 11: it fits 12, not 11.
    char16_t out[12];
    EXPECT_TRUE(WriteLiteralForm(u"\\\\s\\x", out, 12));
    EXPECT_EQ(std::u16string(out), u"\\\\?\\UNC\\s\\x");
    EXPECT_FALSE(WriteLiteralForm(u"\\\\s\\x", out, 11));
}

TEST(PathText, JoiningAddsTheSeparatorOnlyWhereMissing) {
    const struct {
        std::u16string folder, name, out;
    } cases[] = {
        {u"C:\\Data\\", u"db.sdf", u"C:\\Data\\db.sdf"},
        {u"C:/Data/", u"db.sdf", u"C:/Data/db.sdf"},
        {u"C:\\Data", u"db.sdf", u"C:\\Data\\db.sdf"},
        {u"", u"db.sdf", u"db.sdf"},
    };
    for (const auto& c : cases) {
        char16_t out[260];
        EXPECT_TRUE(JoinPath(c.folder.c_str(), c.name.c_str(), out, 260));
        EXPECT_EQ(std::u16string(out), c.out);
    }
    // 253 + "\\" + "db.sdf" is 260 characters: one more than the buffer holds.
    std::u16string folder = u"C:\\" + std::u16string(250, u'd');
    char16_t out[260];
    EXPECT_TRUE(JoinPath(folder.c_str(), u"db.sd", out, 260));
    EXPECT_FALSE(JoinPath(folder.c_str(), u"db.sdf", out, 260));
    EXPECT_EQ(std::u16string(out), folder + u"\\db.sd");
}

}  // namespace
