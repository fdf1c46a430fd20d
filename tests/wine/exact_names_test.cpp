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
    TempFolder t;
    const std::wstring f = t.Path() + L"\\", l = L"\\\\?\\" + f;
    const std::wstring shortcut = OwnShortcutName(L"exact");
    const std::wstring desktop = SharedDesktop() + L"\\" + shortcut;
    const std::wstring dotted = l + L"sub\\keep.txt.", inDotted = l + L"sub.\\";
    // What Wine logs where Windows acts on the literal name without a word.
    auto onWine = [](const std::wstring& line) { return OnWine() ? Paths{line} : Paths{}; };
    struct Case {
        const char* action;
        std::wstring data;
        UINT result;
        Paths logs;
        std::wstring literal;  // the file the data names, as the test reads it ("": none is made)
    } cases[] = {
        {"kelCopyFile", f + L"source.txt|" + dotted, OnWine() ? 161u : 0u,
         onWine(L"CopyFile '" + f + L"source.txt' '" + dotted + L"' refused"), dotted},
        {"kelCopyFile", f + L"source.txt|" + inDotted + L"new.txt", 3,
         {L"CopyFile '" + f + L"source.txt' '" + inDotted + L"new.txt' error 3"}, L""},
        {"kelMoveFile", f + L"source.txt|" + dotted, OnWine() ? 161u : 0u,
         onWine(L"MoveFile '" + f + L"source.txt' '" + dotted + L"' refused"), dotted},
        {"kelMoveFile", f + L"source.txt|" + inDotted + L"new.txt", 3,
         {L"MoveFile '" + f + L"source.txt' '" + inDotted + L"new.txt' error 3"}, L""},
        // No "keep.txt." stands: nothing to delete (2), "keep.txt" stays.
        {"kelDeleteFile", dotted, 2, {}, L""},
        {"kelDeleteFile", inDotted + L"keep.txt", 3, {L"DeleteFile '" + inDotted + L"keep.txt' error 3"}, L""},
        {"kelCreateSetupIni", inDotted + L"|u|s|m|l|d|p|i|Mode", kAnyResult, {}, L""},
        {"kelCreateMirrorIniMsi", f + L"template.ini|" + l + L"sub.|ProxyCern|proxy|3128|No|u|p|r|l|d", kAnyResult,
         {}, L""},
        // The prepared shortcut is read from the folder named.
        {"kelCreateShortcutMsi", l + L"sub.|" + shortcut, 3,
         {L"CopyFile '" + inDotted + shortcut + L"' '" + desktop + L"' error 3"}, L""},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(MakeTree(t.Path(), {L"source.txt", L"template.ini", L"sub\\keep.txt", L"sub\\" + shortcut}));
        Session s;
        s.SetData(c.data);
        const UINT result = s.Call(c.action);
        if (c.result != kAnyResult) {
            EXPECT_EQ(result, c.result) << c.action << " " << kelh::Utf8(c.data);
            EXPECT_EQ(s.Logs(), c.logs) << c.action << " " << kelh::Utf8(c.data);
        }
        // The file of the folded name, and the folder of it, stay as they were.
        EXPECT_EQ(ReadBytes(t / L"sub\\keep.txt"), "sub\\keep.txt") << c.action << " " << kelh::Utf8(c.data);
        EXPECT_EQ(ListTree(t / L"sub"), (Paths{L"keep.txt", shortcut}))
            << c.action << " " << kelh::Utf8(c.data);
        if (!c.literal.empty()) {
            EXPECT_EQ(ReadBytes(c.literal), OnWine() ? "" : "source.txt") << c.action;
            EXPECT_EQ(FileExists(f + L"source.txt"), OnWine() || std::string(c.action) == "kelCopyFile") << c.action;
            DeleteFileW(c.literal.c_str());
        }
        EXPECT_FALSE(FileExists(desktop)) << c.action;
        DeleteFileW(desktop.c_str());
    }
    // Nothing of the DLL's own is left: no new file, no "keep.txt." that was made to be judged.
    EXPECT_EQ(ListTree(t.Path()),
              (Paths{L"source.txt", L"sub\\", L"sub\\keep.txt", L"sub\\" + shortcut, L"template.ini"}));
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
