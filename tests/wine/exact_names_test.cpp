// Paths behind "\\?\", which the system's file calls take as written: every
// action that writes, replaces or deletes a file acts on the file so named
// or refuses, and never on the file the name would be without its trailing
// dot, or in the folder "sub" where "sub." was named. Every file lives in
// the test's own folder.
#include "support/file_tree.h"
#include "support/wine_test.h"

using namespace kelt;

namespace {

using Paths = std::vector<std::wstring>;

// Any result: what the action reports for a file it could not make is another test's.
constexpr UINT kAnyResult = 0xFFFFFFFF;

// Under Wine a literal "keep.txt." is made as it is (Linux keeps the dot),
// but its final path drops the dot and cannot be told from "keep.txt"'s:
// the DLL refuses it (161). Windows takes and acts on the literal name.
TEST(ExactNames, AnActionActsOnTheNameWrittenBehindTheLongPrefix) {
    const std::wstring shortcut = OwnShortcutName(L"exact");
    const std::wstring desktop = SharedDesktop() + L"\\" + shortcut;
    // What Wine logs where Windows acts on the literal name without a word.
    auto onWine = [](const std::wstring& line) { return OnWine() ? Paths{line} : Paths{}; };
    struct Case {
        const char* action;
        std::wstring data;  // <f> for the test's folder ("...\\"), <l> for it behind "\\?\"
        UINT result;
        Paths logs;
        bool literal;  // the data names "sub\\keep.txt." for the file it makes
    } cases[] = {
        {"kelCopyFile", L"<f>source.txt|<l>sub\\keep.txt.", OnWine() ? 161u : 0u,
         onWine(L"CopyFile '<f>source.txt' '<l>sub\\keep.txt.' refused"), true},
        {"kelCopyFile", L"<f>source.txt|<l>sub.\\new.txt", 3,
         {L"CopyFile '<f>source.txt' '<l>sub.\\new.txt' error 3"}, false},
        {"kelMoveFile", L"<f>source.txt|<l>sub\\keep.txt.", OnWine() ? 161u : 0u,
         onWine(L"MoveFile '<f>source.txt' '<l>sub\\keep.txt.' refused"), true},
        {"kelMoveFile", L"<f>source.txt|<l>sub.\\new.txt", 3,
         {L"MoveFile '<f>source.txt' '<l>sub.\\new.txt' error 3"}, false},
        // No "keep.txt." stands: nothing to delete (2), "keep.txt" stays.
        {"kelDeleteFile", L"<l>sub\\keep.txt.", 2, {}, false},
        {"kelDeleteFile", L"<l>sub.\\keep.txt", 3, {L"DeleteFile '<l>sub.\\keep.txt' error 3"}, false},
        {"kelCreateSetupIni", L"<l>sub.\\|u|s|m|l|d|p|i|Mode", kAnyResult, {}, false},
        {"kelCreateMirrorIniMsi", L"<f>template.ini|<l>sub.|ProxyCern|proxy|3128|No|u|p|r|l|d", kAnyResult, {}, false},
        // The prepared shortcut is read from the folder named.
        {"kelCreateShortcutMsi", L"<l>sub.|" + shortcut, 3,
         {L"CopyFile '<l>sub.\\" + shortcut + L"' '" + desktop + L"' error 3"}, false},
    };
    for (const Case& c : cases) {
        TempFolder t;
        const std::wstring f = t.Path() + L"\\", l = L"\\\\?\\" + f;
        auto place = [&](std::wstring text) {
            for (size_t at = 0; (at = text.find(L'<', at)) != std::wstring::npos;) {
                const std::wstring& folder = text.compare(at, 3, L"<f>") == 0 ? f : l;
                text.replace(at, 3, folder);
                at += folder.size();
            }
            return text;
        };
        const std::wstring data = place(c.data), dotted = l + L"sub\\keep.txt.";
        ASSERT_TRUE(MakeTree(t.Path(), {L"source.txt", L"template.ini", L"sub\\keep.txt", L"sub\\" + shortcut}));
        Session s;
        s.SetData(data);
        const UINT result = s.Call(c.action);
        if (c.result != kAnyResult) {
            Paths logs;
            for (const std::wstring& line : c.logs) logs.push_back(place(line));
            EXPECT_EQ(result, c.result) << c.action << " " << kelh::Utf8(data);
            EXPECT_EQ(s.Logs(), logs) << c.action << " " << kelh::Utf8(data);
        }
        // The file of the folded name, and the folder of it, stay as they were.
        EXPECT_EQ(ReadBytes(t / L"sub\\keep.txt"), "sub\\keep.txt") << c.action << " " << kelh::Utf8(data);
        EXPECT_EQ(ListTree(t / L"sub"), (Paths{L"keep.txt", shortcut})) << c.action << " " << kelh::Utf8(data);
        EXPECT_EQ(ReadBytes(dotted), c.literal && !OnWine() ? "source.txt" : "") << c.action;
        EXPECT_EQ(FileExists(f + L"source.txt"), !c.literal || OnWine() || std::string(c.action) == "kelCopyFile")
            << c.action;
        DeleteFileW(dotted.c_str());
        // Nothing of the DLL's own is left: no new file, no "keep.txt." that was made to be judged.
        Paths left = {L"sub\\", L"sub\\keep.txt", L"sub\\" + shortcut, L"template.ini"};
        if (FileExists(f + L"source.txt")) left.insert(left.begin(), L"source.txt");
        EXPECT_EQ(ListTree(t.Path()), left) << c.action;
        EXPECT_FALSE(FileExists(desktop)) << c.action;
        DeleteFileW(desktop.c_str());
    }
}

// A literal name that stands is the one deleted on Windows; under Wine it
// is refused, since its final path is also that of the name without the
// dot (a link "dots.txt." to "dots.txt" would give the same one).
TEST(ExactNames, ALiteralNameThatStandsIsDeletedOrRefused) {
    TempFolder t;
    const std::wstring named = L"\\\\?\\" + t.Path() + L"\\dots.txt.";
    ASSERT_TRUE(MakeTree(t.Path(), {L"dots.txt"}));
    ASSERT_TRUE(MakeExactFile(t / L"dots.txt.", "literal"));
    Session s;
    s.SetData(named);
    EXPECT_EQ(s.Call("kelDeleteFile"), OnWine() ? 161u : 0u);
    EXPECT_EQ(s.Logs(), OnWine() ? Paths{L"DeleteFile '" + named + L"' refused"} : Paths{});
    EXPECT_EQ(ReadBytes(t / L"dots.txt"), "dots.txt");
    EXPECT_EQ(ReadBytes(named), OnWine() ? "literal" : "");
    DeleteFileW(named.c_str());
}

}  // namespace
