// The suite's mapped drives: a letter shows the test's folder while the
// mapping lives and resolves nowhere once it ends. A letter left behind
// would keep naming a folder after its deletion; Wine's processes then name
// a new folder that gets the old one's inode by that letter.
#include "support/file_tree.h"
#include "support/wine_test.h"

namespace kelt {
namespace {

using Paths = std::vector<std::wstring>;

TEST(DriveOnFolder, ShowsTheFolderOnlyWhileItLives) {
    TempFolder t;
    ASSERT_TRUE(MakeTree(t.Path(), {L"first\\inside.txt", L"second\\other.txt"}));
    // The letter mapped twice in a row: each time it shows its own folder only.
    struct Case {
        const wchar_t* folder;
        const wchar_t* shown;
    } cases[] = {{L"first", L"inside.txt"}, {L"second", L"other.txt"}};
    for (const Case& c : cases) {
        {
            DriveOnFolder drive(L'S', t / c.folder);
            ASSERT_TRUE(drive.Ready()) << "the test's drive could not be mapped; nothing was tried";
            // "S:" + "\\*": the entries at the drive's root.
            EXPECT_EQ(ListTree(L"S:"), Paths{c.shown}) << kelh::Utf8(c.folder);
        }
        EXPECT_EQ(GetFileAttributesW(L"S:\\"), INVALID_FILE_ATTRIBUTES) << kelh::Utf8(c.folder);
    }
    // Nothing of the folders went with the mappings.
    EXPECT_EQ(ListTree(t.Path()), (Paths{L"first\\", L"first\\inside.txt", L"second\\", L"second\\other.txt"}));
}

}  // namespace
}  // namespace kelt
