// DeleteFolderTree against Wine's file system. Every tree lives in the
// test's own temporary folder; the refusals run with the current drive
// mapped onto such a folder, so that even a refusal that failed would
// delete nothing of the machine.
#include "mirror/delete_folder_tree.h"

#include <algorithm>

#include "support/file_tree.h"
#include "support/wine_test.h"
#include "text/wide.h"

using namespace kelt;

namespace {

using Paths = std::vector<std::wstring>;

// Runs DeleteFolderTree in a session and returns its log lines.
Paths Delete(const std::wstring& path, bool removeFolder, const Paths& spared = {}) {
    Session s;
    std::vector<const char16_t*> list;
    for (const std::wstring& p : spared) list.push_back(kel::U(p.c_str()));
    s.Capture([&] {
        kel::DeleteFolderTree(s.Handle(), kel::U(path.c_str()), removeFolder, list.empty() ? nullptr : list.data(),
                              list.size());
    });
    return s.Logs();
}

const Paths kTree = {L"a.txt", L"b.dat", L"sub\\c.txt", L"sub\\deeper\\d.txt", L"sub\\empty\\", L"other\\e.txt"};

TEST(DeleteFolderTree, EmptiesTheFolderAndKeepsIt) {
    TempFolder t;
    ASSERT_TRUE(MakeTree(t / L"tree", kTree));
    ASSERT_TRUE(SetReadOnly(t / L"tree\\sub\\deeper\\d.txt", true));
    ASSERT_TRUE(SetReadOnly(t / L"tree\\a.txt", true));
    EXPECT_EQ(Delete(t / L"tree", false), Paths{});
    EXPECT_TRUE(FileExists(t / L"tree"));
    EXPECT_EQ(ListTree(t / L"tree"), Paths{});
}

TEST(DeleteFolderTree, RemovesTheFolderWhenAskedAndTakesOneTrailingBackslash) {
    TempFolder t;
    ASSERT_TRUE(MakeTree(t / L"tree", kTree));
    ASSERT_TRUE(MakeTree(t / L"beside", {L"f.txt"}));
    EXPECT_EQ(Delete(t / L"tree\\", true), Paths{});
    EXPECT_EQ(ListTree(t.Path()), (Paths{L"beside\\", L"beside\\f.txt"}));
}

TEST(DeleteFolderTree, ASparedFileDeepInsideKeepsEveryFolderAboveIt) {
    TempFolder t;
    ASSERT_TRUE(MakeTree(t / L"tree", kTree));
    // Spared paths are compared without regard to case.
    Paths logs = Delete(t / L"tree", true, {t / L"TREE\\Sub\\DEEPER\\d.TXT"});
    EXPECT_EQ(ListTree(t / L"tree"), (Paths{L"sub\\", L"sub\\deeper\\", L"sub\\deeper\\d.txt"}));
    EXPECT_EQ(logs, (Paths{L"RemoveDirectory " + t / L"tree\\sub\\deeper error 145",
                           L"RemoveDirectory " + t / L"tree\\sub error 145",
                           L"RemoveDirectory " + t / L"tree error 145"}));
}

TEST(DeleteFolderTree, ASparedFolderIsLeftWhole) {
    TempFolder t;
    ASSERT_TRUE(MakeTree(t / L"tree", kTree));
    Delete(t / L"tree", false, {t / L"tree\\sub"});
    EXPECT_EQ(ListTree(t / L"tree"),
              (Paths{L"sub\\", L"sub\\c.txt", L"sub\\deeper\\", L"sub\\deeper\\d.txt", L"sub\\empty\\"}));
}

TEST(DeleteFolderTree, AMissingFolderIsLoggedOnlyWhenItWasToBeRemoved) {
    TempFolder t;
    EXPECT_EQ(Delete(t / L"missing", false), Paths{});
    EXPECT_EQ(Delete(t / L"missing", true), Paths{L"RemoveDirectory " + t / L"missing error 2"});
}

TEST(DeleteFolderTree, AFileInUseIsLoggedAndTheRestGoes) {
    TempFolder t;
    ASSERT_TRUE(MakeTree(t / L"tree", kTree));
    HANDLE busy = CreateFileW((t / L"tree\\sub\\c.txt").c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                              OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(busy, INVALID_HANDLE_VALUE);
    Paths logs = Delete(t / L"tree", true);
    CloseHandle(busy);
    EXPECT_EQ(ListTree(t / L"tree"), (Paths{L"sub\\", L"sub\\c.txt"}));
    EXPECT_EQ(logs, (Paths{L"DeleteFile " + t / L"tree\\sub\\c.txt error 32",
                           L"RemoveDirectory " + t / L"tree\\sub error 145",
                           L"RemoveDirectory " + t / L"tree error 145"}));
}

TEST(DeleteFolderTree, ALinkInsideTheTreeIsNeverEntered) {
    TempFolder t;
    ASSERT_TRUE(MakeTree(t / L"tree", kTree));
    ASSERT_TRUE(MakeTree(t / L"target", {L"keep.txt", L"inner\\keep2.txt"}));
    ASSERT_TRUE(SetReadOnly(t / L"target\\keep.txt", true));
    ASSERT_TRUE(MakeSymbolicLink(t / L"target", t / L"tree\\sub\\link"));
    ASSERT_EQ(GetFileAttributesW((t / L"tree\\sub\\link").c_str()),
              static_cast<DWORD>(FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT));
    Paths logs = Delete(t / L"tree", false);
    EXPECT_EQ(ListTree(t / L"target"), (Paths{L"inner\\", L"inner\\keep2.txt", L"keep.txt"}));
    // Windows opens the link itself and removes it; Wine opens its target,
    // whose final path is not the entry's: the link is refused and stays.
    EXPECT_EQ(ListTree(t / L"tree"), (OnWine() ? Paths{L"sub\\", L"sub\\link\\"} : Paths{}));
    EXPECT_EQ(logs, (OnWine() ? Paths{L"DeleteFolderTree '" + t / L"tree\\sub\\link' refused",
                                      L"RemoveDirectory " + t / L"tree\\sub error 145"}
                              : Paths{}));
    SetReadOnly(t / L"target\\keep.txt", false);
    RemoveSymbolicLink(t / L"tree\\sub\\link");
}

TEST(DeleteFolderTree, PathsOf259CharactersAndEntriesBeyondThem) {
    TempFolder t;
    // A folder whose path takes 240 characters, holding a file that fits
    // and one whose path would be cut to the first.
    const std::wstring folder = MakeLongFolder(t / L"deep", 240);
    ASSERT_EQ(folder.size(), 240u);
    std::wstring fits = std::wstring(18, L'f');        // 240 + 1 + 18 = 259
    std::wstring tooLong = std::wstring(19, L'f');     // 260: would be cut to `fits`
    ASSERT_TRUE(MakeTree(folder, {fits, L"x"}));
    HANDLE file = CreateFileW((L"\\\\?\\" + folder + L"\\" + tooLong).c_str(), GENERIC_WRITE, 0, nullptr,
                              CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    CloseHandle(file);
    // The over-long entry is left and named in full; every folder above it stays.
    Paths expected = {L"DeleteFile " + folder + L"\\" + tooLong + L" error 206"};
    for (std::wstring up = folder; up.size() >= (t / L"deep").size(); up = up.substr(0, up.rfind(L'\\'))) {
        expected.push_back(L"RemoveDirectory " + up + L" error 145");
    }
    EXPECT_EQ(Delete(t / L"deep", true), expected);
    EXPECT_EQ(ListTree(folder), Paths{tooLong});
    DeleteFileW((L"\\\\?\\" + folder + L"\\" + tooLong).c_str());
}

TEST(DeleteFolderTree, RefusesEmptyRelativeRootDeviceAndOverLongPaths) {
    TempFolder t;
    ASSERT_TRUE(MakeTree(t / L"drive", {L"root.txt", L"sub\\s.txt", L"x\\x.txt"}));
    ASSERT_TRUE(MakeTree(t / L"elsewhere", {L"sub\\s.txt"}));
    DriveOnFolder drive(L'Q', t / L"drive");
    ASSERT_TRUE(drive.Ready()) << "the test's drive could not be mapped; nothing was tried";
    const std::wstring cases[] = {
        L"",
        L"sub",
        L"sub\\",
        L".",
        L"\\",
        L"\\sub",
        L"Q:",
        L"Q:sub",
        L"Q:\\",
        L"Q:/",
        L"Q:\\x\\..",
        L"Q:\\x\\..\\",
        L"\\\\kelserver\\share\\",
        L"Q:\\" + std::wstring(257, L's'),
        // Device paths, each leading back to the test's drive.
        L"\\\\?\\GLOBALROOT\\??\\Q:\\",
        L"\\\\.\\GLOBALROOT\\??\\Q:\\sub",
        L"\\\\?\\Global\\Q:\\sub",
        L"\\\\.\\Q:\\x\\..\\..\\GLOBALROOT\\??\\Q:\\sub",
    };
    for (const std::wstring& path : cases) {
        EXPECT_EQ(Delete(path, true), Paths{L"DeleteFolderTree '" + path + L"' refused"}) << kelh::Utf8(path);
    }
    EXPECT_EQ(ListTree(t / L"drive"), (Paths{L"root.txt", L"sub\\", L"sub\\s.txt", L"x\\", L"x\\x.txt"}));
    // A folder of its own below a root is worked on. (One below the mapped
    // drive is not taken here: its real location is the test's folder, which
    // Windows reports for a substituted drive and Wine once its drive table,
    // renewed each second, has seen the mapping.)
    EXPECT_EQ(Delete(t / L"elsewhere\\sub", true), Paths{});
    EXPECT_EQ(ListTree(t / L"elsewhere"), Paths{});
}

// A folder given to the removal that is a link, or lies below one, belongs
// to whoever made the link: its content stays. The folder given directly,
// as the rollback's field and as the data folder.
TEST(DeleteFolderTree, NeverEmptiesWhatALinkAtOrAboveTheFolderPointsTo) {
    enum class Via { Direct, DirectRemoving, Rollback, DataFolder };
    struct Case {
        const char* name;
        Via via;
        std::wstring given;  // below the test's folder; "link" points to "target"
        bool isLink;         // the given folder is the link itself (else it lies below it)
    } cases[] = {
        {"the folder is a link", Via::Direct, L"link", true},
        {"the folder to remove is a link", Via::DirectRemoving, L"link", true},
        {"a link with its trailing separator", Via::Direct, L"link\\", true},
        {"a link written with /", Via::DirectRemoving, L"link/", true},
        {"the folder lies below a link", Via::Direct, L"link\\inner", false},
        {"below a link, to be removed", Via::DirectRemoving, L"link/inner/", false},
        {"below a link with a .. on the way", Via::Direct, L"tree\\..\\link\\inner", false},
        {"the rollback's field is a link", Via::Rollback, L"link", true},
        {"a rollback field below a link", Via::Rollback, L"link\\inner", false},
        {"the data folder is a link", Via::DataFolder, L"link\\", true},
        {"the data folder lies below a link", Via::DataFolder, L"link\\inner\\", false},
    };
    const Paths content = {L"db.sdf", L"inner\\", L"inner\\db.sdf", L"inner\\keep.txt", L"keep.txt"};
    for (const Case& c : cases) {
        TempFolder t;
        ASSERT_TRUE(MakeTree(t / L"target", content));
        ASSERT_TRUE(MakeTree(t / L"tree", {L"own.txt"}));
        ASSERT_TRUE(MakeSymbolicLink(t / L"target", t / L"link"));
        std::wstring given = t / c.given;
        Paths logs;
        if (c.via == Via::Direct || c.via == Via::DirectRemoving) {
            logs = Delete(given, c.via == Via::DirectRemoving);
        } else {
            Session s;
            std::wstring missing = L"|" + t / L"missing";
            s.SetData(c.via == Via::Rollback ? given + missing + missing + missing + missing : given);
            EXPECT_EQ(s.Call(c.via == Via::Rollback ? "kelRollbackMirrorMsi" : "kelRemoveDataFolderMsi"), 0u) << c.name;
            logs = s.Logs();
        }
        EXPECT_EQ(ListTree(t / L"target"), content) << c.name;
        EXPECT_EQ(ListTree(t / L"tree"), Paths{L"own.txt"}) << c.name;
        if (!c.isLink) {
            EXPECT_EQ(logs, Paths{L"DeleteFolderTree '" + given + L"' refused"}) << c.name;
        } else if (OnWine()) {
            // Wine opens the link's target, whose final path is not the named one.
            EXPECT_EQ(logs, Paths{L"DeleteFolderTree '" + given + L"' refused"}) << c.name;
        } else {
            // Windows removes the link itself and nothing else.
            EXPECT_EQ(logs, Paths{}) << c.name;
            EXPECT_FALSE(FileExists(t / L"link")) << c.name;
        }
        RemoveSymbolicLink(t / L"link");
    }
}

TEST(DeleteFolderTree, ALinkToAnEmptyFolderNeverLosesItsTarget) {
    TempFolder t;
    ASSERT_TRUE(MakeTree(t.Path(), {L"target\\", L"tree\\"}));
    ASSERT_TRUE(MakeSymbolicLink(t / L"target", t / L"tree\\link"));
    // Windows removes the link and keeps its target. Wine opens the target
    // (whose final path is not the named one) and refuses it; its
    // RemoveDirectoryW would have removed the empty target itself.
    EXPECT_EQ(Delete(t / L"tree\\link", false),
              OnWine() ? Paths{L"DeleteFolderTree '" + t / L"tree\\link' refused"} : Paths{});
    EXPECT_TRUE(FileExists(t / L"target"));
    if (OnWine()) {
        EXPECT_TRUE(FileExists(t / L"tree\\link\\"));
    } else {
        EXPECT_FALSE(FileExists(t / L"tree\\link\\"));
        EXPECT_EQ(ListTree(t / L"tree"), Paths{});
    }
    RemoveSymbolicLink(t / L"tree\\link");
}

TEST(DeleteFolderTree, LeavesNoHandleOpen) {
    TempFolder t;
    long left = KernelHandlesLeftBy([&] {
        MakeTree(t / L"tree", kTree);
        HANDLE busy = CreateFileW((t / L"tree\\a.txt").c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                  OPEN_EXISTING, 0, nullptr);
        Delete(t / L"tree", true);
        CloseHandle(busy);
        Delete(t / L"tree", true);
    });
    EXPECT_EQ(left, 0);
}

}  // namespace

namespace {

// Every file below root, folders not counted, links not entered.
size_t CountFiles(const std::wstring& root) {
    size_t n = 0;
    for (const std::wstring& entry : ListTree(root)) n += entry.back() != L'\\';
    return n;
}

const Paths kRacedTree = [] {
    Paths tree;
    for (int k = 0; k < 24; ++k) tree.push_back(L"sub\\f" + std::to_wstring(k) + L".txt");
    for (int k = 0; k < 8; ++k) tree.push_back(L"sub\\deeper\\d" + std::to_wstring(k) + L".txt");
    return tree;
}();

}  // namespace

// A second process swaps a folder for a link to an outside folder and back
// while the removal walks: the subfolder being emptied, and the given
// folder itself. Nothing outside is ever lost.
TEST(DeleteFolderTree, ASecondProcessSwappingFoldersForLinksLosesNoOutsideFile) {
    struct Case {
        const char* name;
        std::wstring swapped;  // below the test's folder
    } cases[] = {{"a subfolder swapped", L"tree\\sub"}, {"the given folder swapped", L"tree"}};
    constexpr int kRounds = 12;
    for (const Case& c : cases) {
        TempFolder t;
        // Names of the outside's own: a removal that entered a link deletes
        // them, whatever their names. (Where names match, Wine's own deletion
        // at the close of a handle, which checks the file and then unlinks it
        // by its path, leaves a race of microseconds inside its server that
        // no program can close; Windows deletes what the handle holds.)
        const Paths outside = {L"o1.txt", L"o2.txt", L"deeper\\o3.txt", L"sub\\o4.txt", L"sub\\deeper\\o5.txt"};
        ASSERT_TRUE(MakeTree(t / L"outside", outside));
        const size_t outsideFiles = CountFiles(t / L"outside");
        long swaps = 0;
        for (int round = 0; round < kRounds; ++round) {
            ASSERT_TRUE(MakeTree(t / L"tree", kRacedTree));
            LinkSwapper swapper(t / c.swapped, t / L"outside", t.Path());
            ASSERT_TRUE(swapper.Started()) << "the second process did not start; nothing was tried";
            Delete(t / L"tree", true);
            long made = swapper.Stop();
            ASSERT_GE(made, 0) << c.name;
            swaps += made;
            EXPECT_EQ(CountFiles(t / L"outside"), outsideFiles) << c.name << ", round " << round;
            // What the swaps kept from the removal goes before the next round.
            Delete(t / L"tree", true);
        }
        EXPECT_GT(swaps, 0) << c.name;
        EXPECT_EQ(CountFiles(t / L"outside"), outsideFiles) << c.name << " after " << swaps << " swaps";
    }
}

// Names the Windows path rules fold ("db.sdf." and "db.sdf " are "db.sdf"
// to them, "x." is "x") are taken exactly as the listing gives them.
TEST(DeleteFolderTree, NamesThePathRulesFoldAreTakenExactly) {
    enum class Via { DataFolder, Direct, Rollback, Unpack };
    struct Case {
        const char* name;
        Via via;
        Paths planted;  // made under their exact names below "tree"
        Paths left;     // what stays of "tree"
    } cases[] = {
        {"the database beside db.sdf.", Via::DataFolder, {L"db.sdf.", L"other.txt"}, {L"db.sdf"}},
        {"the database beside db.sdf and a blank", Via::DataFolder, {L"db.sdf ", L"db.sdf. "}, {L"db.sdf"}},
        {"a folder x. beside a link x", Via::Direct, {L"x.\\in.txt"}, {}},
        {"a folder x. beside a link x, rolled back", Via::Rollback, {L"x.\\in.txt"}, {}},
        {"a folder x. beside a link x, unpacked into", Via::Unpack, {L"x.\\in.txt"}, {}},
    };
    for (const Case& c : cases) {
        TempFolder t;
        ASSERT_TRUE(MakeTree(t.Path(), {L"tree\\db.sdf", L"outside\\in.txt", L"outside\\keep.txt"}));
        for (const std::wstring& entry : c.planted) {
            size_t cut = entry.find(L'\\');
            if (cut != std::wstring::npos) {
                ASSERT_TRUE(CreateDirectoryW((L"\\\\?\\" + t / L"tree\\" + entry.substr(0, cut)).c_str(), nullptr));
            }
            ASSERT_TRUE(MakeExactFile(t / L"tree\\" + entry, "planted")) << c.name;
        }
        const bool linked = c.via != Via::DataFolder;
        if (linked) {
            ASSERT_TRUE(MakeSymbolicLink(t / L"outside", t / L"tree\\x"));
        }
        const std::wstring tree = t / L"tree";
        Session s;
        std::wstring missing = L"|" + t / L"missing";
        switch (c.via) {
            case Via::DataFolder: s.SetData(tree + L"\\"); EXPECT_EQ(s.Call("kelRemoveDataFolderMsi"), 0u); break;
            case Via::Direct: Delete(tree, false); break;
            case Via::Rollback:
                s.SetData(tree + missing + missing + missing + missing);
                EXPECT_EQ(s.Call("kelRollbackMirrorMsi"), 0u);
                break;
            case Via::Unpack:
                s.SetData(t / L"missing.exe||||" + tree);
                EXPECT_EQ(s.Call("kelUnpackMirrorMsi"), 0u);
                break;
        }
        EXPECT_EQ(ListTree(t / L"outside"), (Paths{L"in.txt", L"keep.txt"})) << c.name;
        Paths left = c.left;
        // Windows removes the link itself; Wine opens its target and refuses it.
        if (linked && OnWine()) left.push_back(L"x\\");
        EXPECT_EQ(ListTree(tree), left) << c.name;
        if (linked) RemoveSymbolicLink(t / L"tree\\x");
    }
}

// A hard link inside the tree to a read-only file outside goes; the file
// outside keeps its read-only attribute, which all its links share.
TEST(DeleteFolderTree, AHardLinkGoesAndItsFileOutsideKeepsItsAttributes) {
    enum class Via { Tree, DataFolder, DeleteFile };
    const struct {
        const char* name;
        Via via;
    } cases[] = {{"DeleteFolderTree", Via::Tree}, {"kelRemoveDataFolderMsi", Via::DataFolder},
                 {"kelDeleteFile", Via::DeleteFile}};
    for (const auto& c : cases) {
        TempFolder t;
        ASSERT_TRUE(MakeTree(t.Path(), {L"outside\\ro.txt", L"tree\\sub\\"}));
        ASSERT_TRUE(SetReadOnly(t / L"outside\\ro.txt", true));
        ASSERT_TRUE(MakeHardLink(t / L"outside\\ro.txt", t / L"tree\\sub\\link.txt"));
        ASSERT_TRUE(MakeHardLink(t / L"outside\\ro.txt", t / L"tree\\top.txt"));
        ASSERT_NE(GetFileAttributesW((t / L"tree\\top.txt").c_str()) & FILE_ATTRIBUTE_READONLY, 0u);
        Paths logs;
        if (c.via == Via::Tree) {
            logs = Delete(t / L"tree", true);
            EXPECT_FALSE(FileExists(t / L"tree")) << c.name;
        } else {
            Session s;
            s.SetData(c.via == Via::DataFolder ? t / L"tree\\" : t / L"tree\\top.txt");
            EXPECT_EQ(s.Call(c.via == Via::DataFolder ? "kelRemoveDataFolderMsi" : "kelDeleteFile"), 0u) << c.name;
            logs = s.Logs();
            EXPECT_FALSE(FileExists(t / L"tree\\top.txt")) << c.name;
        }
        EXPECT_EQ(logs, Paths{}) << c.name;
        EXPECT_EQ(ReadBytes(t / L"outside\\ro.txt"), "outside\\ro.txt") << c.name;
        EXPECT_NE(GetFileAttributesW((t / L"outside\\ro.txt").c_str()) & FILE_ATTRIBUTE_READONLY, 0u) << c.name;
        SetReadOnly(t / L"outside\\ro.txt", false);
        SetReadOnly(t / L"tree\\sub\\link.txt", false);
    }
}
