#include <gtest/gtest.h>

#include <string>

#include "mirror/folder_tree_rules.h"
#include "test_text.h"

using namespace kel;

namespace {

using kelunit::Utf8;


TEST(JudgeTreeRoot, RefusesWhatIsNotAFolderOfItsOwn) {
    using V = PathVerdict;
    struct Case {
        std::u16string path;
        V verdict;
    } cases[] = {
        {u"C:\\ProgramData\\Kel\\Mirror", V::Allowed},
        {u"C:\\ProgramData\\Kel\\Mirror\\", V::Allowed},
        {u"c:/mirror", V::Allowed},
        {u"\\\\server\\share\\mirror", V::Allowed},
        {u"\\\\?\\C:\\mirror", V::Allowed},
        {u"\\\\?\\UNC\\server\\share\\mirror", V::Allowed},
        {u"C:\\a\\..\\b", V::Allowed},
        {u"", V::Empty},
        {u"\\", V::Relative},
        {u"mirror", V::Relative},
        {u".", V::Relative},
        {u"C:mirror", V::Relative},
        {u"\\mirror", V::Relative},
        {u"1:\\mirror", V::Relative},
        {u"C:", V::Relative},
        {u"C:\\", V::Root},
        {u"D:/", V::Root},
        {u"C:\\\\", V::Root},
        {u"C:\\.", V::Root},
        {u"C:\\mirror\\..", V::Root},
        {u"C:\\mirror\\..\\..\\x", V::Root},
        {u"\\\\server\\share", V::Root},
        {u"\\\\server\\share\\", V::Root},
        {u"\\\\server\\share\\x\\..", V::Root},
        {u"\\\\server", V::Root},
        {u"\\\\", V::Root},
        {u"//server/share/", V::Root},
        {u"\\\\?\\C:\\", V::Root},
        {u"\\\\.\\D:", V::Root},
        {u"\\\\?\\UNC\\server\\share\\", V::Root},
        {u"\\\\?\\unc\\server\\share", V::Root},
        {u"\\\\?\\Volume{0b1e2d3c-0000-0000-0000-100000000000}\\", V::Root},
        {u"\\\\?\\Volume{0b1e2d3c-0000-0000-0000-100000000000}\\mirror", V::Allowed},
        {u"\\\\.\\C:\\mirror", V::Allowed},
        {u"//?/C:/mirror", V::Allowed},
        // Device-namespace roots that are no drive, share or volume folder.
        {u"\\\\?\\GLOBALROOT\\Device\\HarddiskVolume1\\", V::Device},
        {u"\\\\.\\GLOBALROOT\\Device\\HarddiskVolume1", V::Device},
        {u"\\\\?\\GLOBALROOT\\??\\C:\\", V::Device},
        {u"\\\\?\\GLOBALROOT\\Device\\Mup\\srv\\share\\", V::Device},
        {u"\\\\?\\globalroot\\Device\\HarddiskVolume1\\mirror", V::Device},
        {u"//?/GLOBALROOT/Device/HarddiskVolume1/", V::Device},
        {u"\\\\?\\Global\\C:\\mirror", V::Device},
        {u"\\\\.\\PhysicalDrive0", V::Device},
        {u"\\\\?\\HarddiskVolume1\\mirror", V::Device},
        {u"\\\\.\\pipe\\mirror", V::Device},
        {u"\\\\?\\CC:\\mirror", V::Device},
        {u"\\\\?\\1:\\mirror", V::Device},
        {u"\\\\?\\Volume{0b1e2d3c-0000-0000-0000-10000000000}\\mirror", V::Device},
        {u"\\\\?\\Volume{0b1e2d3c+0000-0000-0000-100000000000}\\mirror", V::Device},
        {u"\\\\?\\\\C:\\mirror", V::Device},
        {u"\\\\?\\", V::Device},
        {u"\\\\.\\", V::Device},
        // A ".." that reaches into the root leaves it ("\\.\" resolves it, then naming GLOBALROOT).
        {u"\\\\.\\C:\\..\\GLOBALROOT\\Device\\HarddiskVolume1\\mirror", V::Root},
        {u"\\\\?\\UNC\\server\\..\\x\\y\\z", V::Root},
        {u"C:\\..\\mirror", V::Root},
        // An object-manager "\??\" in front is no folder of a drive by its text.
        {u"\\??\\C:\\mirror", V::Relative},
        // GLOBALROOT as a server or folder name is an ordinary path.
        {u"\\\\GLOBALROOT\\share\\mirror", V::Allowed},
        {u"C:\\GLOBALROOT\\Device", V::Allowed},
    };
    for (const Case& c : cases) EXPECT_EQ(JudgeTreeRoot(c.path), c.verdict) << Utf8(c.path);
}

TEST(JudgeTreeRoot, AFolderOf259CharactersIsTheLongestTaken) {
    std::u16string folder = u"C:\\" + std::u16string(256, u'm');
    ASSERT_EQ(folder.size(), 259u);
    EXPECT_EQ(JudgeTreeRoot(folder), PathVerdict::Allowed);
    EXPECT_EQ(JudgeTreeRoot(folder + u"\\"), PathVerdict::Allowed);
    EXPECT_EQ(JudgeTreeRoot(folder + u"/"), PathVerdict::Allowed);
    EXPECT_EQ(JudgeTreeRoot(folder + u"m"), PathVerdict::TooLong);
    EXPECT_EQ(JudgeTreeRoot(folder + u"\\\\"), PathVerdict::TooLong);
}

TEST(ClassifyTreeEntry, LinksAreNeverEntered) {
    EXPECT_EQ(ClassifyTreeEntry(0x10), TreeEntry::Folder);
    EXPECT_EQ(ClassifyTreeEntry(0x10 | 0x1 | 0x2), TreeEntry::Folder);
    EXPECT_EQ(ClassifyTreeEntry(0x410), TreeEntry::FolderLink);
    EXPECT_EQ(ClassifyTreeEntry(0x20), TreeEntry::File);
    EXPECT_EQ(ClassifyTreeEntry(0x1), TreeEntry::File);
    EXPECT_EQ(ClassifyTreeEntry(0x420), TreeEntry::FileLink);
}

}  // namespace
