// Files that the actions copy, move or make anew, raced by a second
// process: the moment an action touches the file's name (the check before
// the work), it puts a link to a file outside in that place, as a normal
// user watching the folder would, where that user may: at a name that is
// missing, or over a file the user made. The action never writes through
// the link, and the file outside never changes. Every file lives in the
// test's own folders; the shortcut case uses a name of its own on the
// shared desktop, whose link is removed again.
#include "support/file_tree.h"
#include "support/wine_test.h"

using namespace kelt;

namespace {

constexpr int kRounds = 6;
const std::string kOutside = "outside";

const wchar_t kTemplate[] = L"[mirror]\r\nhttp_proxy_type=2\r\nupdate_url=https://u.example\r\n";

struct Raced {
    const char* name;
    const char* action;
    std::wstring data;
    std::wstring folder, file;  // the name raced, in its folder
    bool own;                   // the user made the file there first (else it is missing)
    std::string done;           // the file when the action wrote it
};

}  // namespace

TEST(RacedFiles, ALinkPutInAFilesPlaceDuringTheActionIsNeverWrittenThrough) {
    TempFolder t, away(AnotherVolume());
    const std::wstring f = t.Path() + L"\\";
    const std::wstring conf = t / L"conf", desktop = SharedDesktop(), shortcut = OwnShortcutName(L"raced");
    ASSERT_TRUE(MakeTree(t.Path(), {L"source.txt", L"kept.exe", L"conf\\", shortcut}));
    ASSERT_TRUE(WriteBytes(t / L"template.ini", Utf16Bytes(kTemplate)));
    const std::string source = ReadBytes(t / L"source.txt");
    const std::string setupIni =
        Utf16Bytes(L"[Web]\r\nURL=u\r\nSecureURL=s\r\n[Mirror]\r\nMirror=m\r\nLogs=l\r\nDistrib=d\r\n"
                   L"Packages=p\r\nInstall=i\r\n[SQL]\r\nMode=Custom\r\n");
    // A move to another volume copies: the source is made there for each round.
    const bool moves = !away.Path().empty();
    const std::wstring moved = away / L"moved.txt";
    std::vector<Raced> cases = {
        {"a copy to a missing file", "kelCopyFile", f + L"source.txt|" + f + L"copy.txt", t.Path(), L"copy.txt",
         false, source},
        {"a copy over the user's file", "kelCopyFile", f + L"source.txt|" + f + L"copy.txt", t.Path(), L"copy.txt",
         true, source},
        {"the shortcut", "kelCreateShortcutMsi", t.Path() + L"|" + shortcut, desktop, shortcut, false,
         ReadBytes(t / shortcut)},
        {"mirror.ini, missing", "kelCreateMirrorIniMsi",
         f + L"template.ini|" + conf + L"|Direct|p|1|No|u|pw|r|l|d", conf, L"mirror.ini", false, ""},
        {"mirror.ini, the user's", "kelCreateMirrorIniMsi",
         f + L"template.ini|" + conf + L"|Direct|p|1|No|u|pw|r|l|d", conf, L"mirror.ini", true, ""},
        {"Setup.ini, the user's", "kelCreateSetupIni", f + L"|u|s|m|l|d|p|i|Custom", t.Path(), L"Setup.ini", true,
         setupIni},
        // The kept copy from "another drive" (another first character): copied, then run and deleted.
        {"the kept copy brought in", "kelUnpackMirrorMsi",
         L"\\\\?\\" + f + L"in.exe||" + f + L"kept.exe|Temp|" + f + L"mirror", t.Path(), L"in.exe", false, ""},
    };
    cases[3].done = cases[4].done = Utf16Bytes(L"[mirror]\r\nhttp_proxy_type=0\r\nupdate_url=https://u.example\r\n"
                                               L"mirror_root=r\r\nmirror_logs=l\r\ndistrib_root=d\r\n");
    if (moves) {
        cases.push_back({"a move from another volume", "kelMoveFile", moved + L"|" + f + L"moved.txt", t.Path(),
                         L"moved.txt", false, source});
    }
    const std::wstring outside = t / L"outside.txt";
    for (const Raced& c : cases) {
        long planted = 0;
        const std::wstring file = c.folder + L"\\" + c.file;
        for (int round = 0; round < kRounds; ++round) {
            ASSERT_TRUE(WriteBytes(outside, kOutside));
            if (moves) {
                ASSERT_TRUE(WriteBytes(moved, source));
            }
            LinkPlanter planter(c.folder, c.file, outside, c.own, t.Path());
            ASSERT_TRUE(planter.Started()) << "the second process did not start; nothing was tried";
            Session s;
            s.SetData(c.data);
            const UINT result = s.Call(c.action);
            const long made = planter.Stop();
            ASSERT_GE(made, 0) << c.name;
            planted += made;
            EXPECT_EQ(ReadBytes(outside), kOutside) << c.name << ", round " << round;
            // Either the action's file is there, or the link that came after it.
            if (!c.done.empty()) {
                const std::string there = ReadBytes(file);
                EXPECT_TRUE(there == c.done || there == kOutside) << c.name << ", round " << round;
            }
            EXPECT_TRUE(result == 0 || result == ERROR_BAD_PATHNAME) << c.name << ": " << result;
            RemoveSymbolicLink(file);
        }
        EXPECT_GT(planted, 0) << c.name << ": the second process never planted its link";
    }
    RemoveSymbolicLink(desktop + L"\\" + shortcut);
}

// A second process swaps the configuration folder for a link to a folder
// outside (as a user who made that folder in a shared place before the
// installation may) the moment Setup.ini or mirror.ini arrives in it. The
// file is composed whole before it is put in place through the folder's
// handle, and nothing is written by name afterwards: no key ever lands in
// the folder outside, and the folder's own file is whole.
TEST(RacedFiles, AFolderSwappedForALinkOnceTheFileIsInPlaceGetsNoKeysOutside) {
    TempFolder t;
    ASSERT_TRUE(MakeTree(t.Path(), {L"conf\\", L"outside\\kept.txt"}));
    ASSERT_TRUE(WriteBytes(t / L"template.ini", Utf16Bytes(kTemplate)));
    const std::wstring conf = t / L"conf", outside = t / L"outside";
    const std::string kept = ReadBytes(outside + L"\\kept.txt");
    const struct {
        const char* name;
        const char* action;
        std::wstring data, file;
        std::string done;
    } cases[] = {
        {"Setup.ini", "kelCreateSetupIni", conf + L"\\|u|s|m|l|d|p|i|Custom", L"Setup.ini",
         Utf16Bytes(L"[Web]\r\nURL=u\r\nSecureURL=s\r\n[Mirror]\r\nMirror=m\r\nLogs=l\r\nDistrib=d\r\n"
                    L"Packages=p\r\nInstall=i\r\n[SQL]\r\nMode=Custom\r\n")},
        {"mirror.ini", "kelCreateMirrorIniMsi", t / L"template.ini|" + conf + L"|Direct|p|1|No|u|pw|r|l|d",
         L"mirror.ini",
         Utf16Bytes(L"[mirror]\r\nhttp_proxy_type=0\r\nupdate_url=https://u.example\r\nmirror_root=r\r\n"
                    L"mirror_logs=l\r\ndistrib_root=d\r\n")},
    };
    constexpr int kRounds = 4;
    for (const auto& c : cases) {
        long swaps = 0;
        for (int round = 0; round < kRounds; ++round) {
            DeleteFileW((conf + L"\\" + c.file).c_str());
            FolderSwapperOnArrival swapper(conf, c.file, outside, t.Path());
            ASSERT_TRUE(swapper.Started()) << "the second process did not start; nothing was tried";
            Session s;
            s.SetData(c.data);
            EXPECT_EQ(s.Call(c.action), 0u) << c.name << ", round " << round;
            const long made = swapper.Stop();
            ASSERT_GE(made, 0) << c.name;
            swaps += made;
            EXPECT_EQ(ListTree(outside), std::vector<std::wstring>{L"kept.txt"}) << c.name << ", round " << round;
            EXPECT_EQ(ReadBytes(outside + L"\\kept.txt"), kept) << c.name << ", round " << round;
            EXPECT_EQ(ReadBytes(conf + L"\\" + c.file), c.done) << c.name << ", round " << round;
            DeleteFileW((outside + L"\\" + c.file).c_str());
        }
        EXPECT_EQ(swaps, kRounds) << c.name << ": the second process did not swap the folder each time";
    }
}
