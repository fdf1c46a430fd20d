// Files that the actions write, replace or delete, each replaced beforehand
// by a link to a file outside (or to no file at all): the action refuses it
// with one log line and nothing outside changes. Every file lives in the
// test's own folder; the desktop cases use a shortcut name of their own,
// whose link is removed again.
#include <windows.h>

#include "support/file_tree.h"
#include "support/tester_bed.h"
#include "support/wine_test.h"

using namespace kelt;

namespace {

using Paths = std::vector<std::wstring>;

struct Planted {
    const char* action;
    std::wstring data;
    std::wstring planted;  // the path made a link
    UINT result;
    Paths logs;
    bool writes;  // writes or replaces the file (a link to nowhere matters too)
};

// The cases, for a test folder t (with source.txt, kept.exe, pkg.exe and
// template.ini in it) and a shortcut name of the test's own.
std::vector<Planted> Cases(const TempFolder& t, const std::wstring& shortcut, bool toNothing) {
    const std::wstring refusedOr2 = toNothing && OnWine() ? L" error 2" : L" refused";
    const std::wstring f = t.Path() + L"\\";
    const std::wstring desktop = SharedDesktop() + L"\\" + shortcut;
    const std::wstring params = f + L"Zarvo.Kel.Service.EXE.install";
    const std::wstring longForm = L"\\\\?\\" + f;  // another first character: "another drive"
    return {
        {"kelCreateSetupIni", f + L"|u|s|m|l|d|p|i|Mode", f + L"Setup.ini", 161,
         {L"CreateFile '" + f + L"Setup.ini' refused"}, true},
        {"kelCreateMirrorIniMsi", f + L"template.ini|" + t.Path() + L"|ProxyCern|proxy|3128|No|u|p|r|l|d",
         f + L"mirror.ini", 161, {L"CopyFile '" + f + L"template.ini' '" + f + L"mirror.ini' refused"}, true},
        {"kelSetDbFlagsMsi", f, params, 161, {L"WriteKeyValue DatabaseDropExisting '" + params + L"' refused"}, true},
        {"kelSetDeleteDbFlagMsi", L"Keep?|" + f + L"|1.0|Custom|1.3.8195", params, 161,
         {L"WriteKeyValue DatabaseDropExisting '" + params + L"' refused"}, true},
        {"kelCopyFile", f + L"source.txt|" + f + L"copy.txt", f + L"copy.txt", 161,
         {L"CopyFile '" + f + L"source.txt' '" + f + L"copy.txt' refused"}, true},
        {"kelMoveFile", f + L"source.txt|" + f + L"moved.txt", f + L"moved.txt", 161,
         {L"MoveFile '" + f + L"source.txt' '" + f + L"moved.txt' refused"}, true},
        {"kelDeleteFile", f + L"gone.txt", f + L"gone.txt", 161, {L"DeleteFile '" + f + L"gone.txt' refused"}, false},
        {"kelProcessResultFileMsi", f + L"|Notice: [1]", f + L"Zarvo.Kel.Service.EXE.result", 0,
         {L"DeleteFile '" + f + L"Zarvo.Kel.Service.EXE.result' refused"}, false},
        // A digest that does not read: the package and the digest file are deleted.
        {"kelUnpackMirrorMsi", f + L"pkg.exe|" + f + L"pkg.exe.md5||Download|" + f + L"mirror", f + L"pkg.exe.md5", 0,
         {L"Invalid file " + f + L"pkg.exe.md5", L"DeleteFile " + f + L"pkg.exe.md5 refused"}, false},
        // The kept copy brought in: moved on one drive, copied from another.
        // Then the package path goes, which is the link: a link to nowhere is
        // no file to Wine (WINE-NOTES.md), one Windows opens as itself.
        {"kelUnpackMirrorMsi", f + L"in.exe||" + f + L"kept.exe|Temp|" + f + L"mirror", f + L"in.exe", 0,
         {L"MoveFileEx " + f + L"kept.exe, " + f + L"in.exe refused", L"DeleteFile " + f + L"in.exe" + refusedOr2},
         true},
        {"kelUnpackMirrorMsi", longForm + L"in.exe||" + f + L"kept.exe|Temp|" + f + L"mirror", f + L"in.exe", 0,
         {L"CopyFile " + f + L"kept.exe, " + longForm + L"in.exe refused",
          L"DeleteFile " + longForm + L"in.exe" + refusedOr2},
         true},
        {"kelCreateShortcutMsi", t.Path() + L"|" + shortcut, desktop, 161,
         {L"CopyFile '" + f + shortcut + L"' '" + desktop + L"' refused"}, true},
        {"kelDeleteShortcutMsi", shortcut, desktop, 161, {L"DeleteFile '" + desktop + L"' refused"}, false},
    };
}

TEST(PlantedFiles, NothingIsWrittenReplacedOrDeletedThroughALinkInAFilesPlace) {
    // A link to a file outside, and one to a file that does not exist.
    for (bool toNothing : {false, true}) {
        TempFolder t;
        const std::wstring shortcut = OwnShortcutName(L"planted");
        for (const Planted& c : Cases(t, shortcut, toNothing)) {
            if (toNothing && !c.writes) continue;
            const std::wstring outside = t / L"outside.txt";
            ASSERT_TRUE(MakeTree(t.Path(), {L"source.txt", L"kept.exe", L"pkg.exe", L"template.ini", shortcut}));
            ASSERT_TRUE(WriteBytes(outside, "outside"));
            ASSERT_TRUE(MakeSymbolicLink(outside, c.planted)) << c.action;
            // The link's target goes: the link now leads nowhere.
            if (toNothing) ASSERT_TRUE(DeleteFileW(outside.c_str()));
            Session s;
            s.SetData(c.data);
            EXPECT_EQ(s.Call(c.action), c.result) << c.action << " " << kelh::Utf8(c.planted) << " " << toNothing;
            EXPECT_EQ(s.Logs(), c.logs) << c.action << " " << kelh::Utf8(c.planted) << " " << toNothing;
            if (toNothing) {
                EXPECT_FALSE(FileExists(outside)) << c.action;
            } else {
                EXPECT_EQ(ReadBytes(outside), "outside") << c.action << " " << kelh::Utf8(c.planted);
            }
            RemoveSymbolicLink(c.planted);
            DeleteFileW(outside.c_str());
        }
    }
}

// Every name of the system's temporary form taken by a planted file with a
// verdict of success: the DLL takes none of them for a file of its own (the
// mail test's result file, the key-value file's new content, the joined
// log) and changes none. Wine's GetTempFileNameW hands back a taken name,
// or none for minutes.
TEST(OwnFiles, APlantedFileUnderEveryNameIsNeverTakenForTheDllsOwn) {
    const std::string planted = Utf16Bytes(L"SendSuccess=1\r\nDatabaseDropExisting=planted\r\n");
    enum class Via { MailTest, KeyValueRewrite, JoinedLog };
    for (Via via : {Via::MailTest, Via::KeyValueRewrite, Via::JoinedLog}) {
        TesterBed bed;
        const std::wstring folder = bed.Folder();
        const std::wstring tester = bed.Install(L"kel_mail_tester.exe");
        bed.Scenario(tester, L"write=no\n");
        const std::wstring params = folder + L"\\Zarvo.Kel.Service.EXE.install";
        ASSERT_TRUE(WriteBytes(params, Utf16Bytes(L"ServerMgmtPort=8080\r\n")));
        ASSERT_TRUE(PlantEveryTemporaryName(folder, planted));
        Session s;
        if (via == Via::MailTest) {
            s.Set(L"AI_ZARVO.KEL.EMAILTEST.EXE", tester);
            s.Set(L"KelInst_DIR", folder);
            EXPECT_EQ(s.Call("kelSendTestMailMsi"), 0u);
            EXPECT_EQ(s.Logs(), Paths{L"GetTempFileName " + folder + L" error 80"});
            EXPECT_EQ(s.Get(L"SmtpTestResultType"), L"Error");
            EXPECT_EQ(s.Get(L"SmtpTestResult").find(L"[STR_SMTP_TEST_OK]"), std::wstring::npos);
        } else if (via == Via::JoinedLog) {
            // The temporary folder is the planted one: no joined file is made.
            wchar_t saved[2][MAX_PATH] = {};
            GetEnvironmentVariableW(L"TMP", saved[0], MAX_PATH);
            GetEnvironmentVariableW(L"TEMP", saved[1], MAX_PATH);
            SetEnvironmentVariableW(L"TMP", folder.c_str());
            SetEnvironmentVariableW(L"TEMP", folder.c_str());
            s.Set(L"MsiLogFileLocation", params);
            EXPECT_EQ(s.Call("kelOpenLogMsi"), 0u);
            EndStartedNotepads();
            SetEnvironmentVariableW(L"TMP", saved[0]);
            SetEnvironmentVariableW(L"TEMP", saved[1]);
            EXPECT_EQ(s.Logs(), Paths{});
        } else {
            // No new file to put in its place: the file is written over in place.
            s.SetData(folder + L"\\");
            EXPECT_EQ(s.Call("kelSetDbFlagsMsi"), 0u);
            EXPECT_EQ(ReadBytes(params), Utf16Bytes(L"ServerMgmtPort=8080\r\nDatabaseDropExisting=false\r\n"
                                                    L"DatabaseAttachExisting=true\r\nUpgradeMode=true\r\n"
                                                    L"PreviousVersion=0.0.0.0\r\n"));
            ASSERT_FALSE(s.Logs().empty());
            EXPECT_EQ(s.Logs()[0], L"WriteKeyValue DatabaseDropExisting '" + params +
                                       L"': GetTempFileName error 80, written in place");
        }
        EXPECT_EQ(CountPlanted(folder, planted), 0xFFFFu) << static_cast<int>(via);
        EXPECT_TRUE(RemovePlanted(folder));
    }
}

}  // namespace

namespace {

// Every entry below folder with the bytes of each file.
std::vector<std::pair<std::wstring, std::string>> Snapshot(const std::wstring& folder) {
    std::vector<std::pair<std::wstring, std::string>> out;
    for (const std::wstring& entry : ListTree(folder)) out.push_back({entry, ReadBytes(folder + L"\\" + entry)});
    return out;
}

}  // namespace

// A file named in a folder that is a link to a folder outside (as a user
// may make one in a shared folder before the installation makes its own):
// its final path is not the named path, so nothing in it is written,
// replaced, created or deleted, and the folder outside stays as it was.
TEST(PlantedFiles, NothingIsDoneInAFolderThatIsALink) {
    TempFolder t;
    const std::wstring f = t.Path() + L"\\", outside = t / L"outside", linked = t / L"linked";
    const std::wstring l = linked + L"\\";
    ASSERT_TRUE(MakeTree(t.Path(), {L"source.txt", L"kept.exe", L"template.ini", L"outside\\copy.txt",
                                    L"outside\\gone.txt", L"outside\\in.txt", L"outside\\in.exe",
                                    L"outside\\pkg.exe", L"outside\\mirror.ini"}));
    ASSERT_TRUE(WriteBytes(outside + L"\\Setup.ini", Utf16Bytes(L"[MirrorState]\r\nState=3\r\n")));
    ASSERT_TRUE(WriteBytes(outside + L"\\Zarvo.Kel.Service.EXE.install", Utf16Bytes(L"ServerMgmtPort=8080\r\n")));
    ASSERT_TRUE(WriteBytes(outside + L"\\Zarvo.Kel.Service.EXE.result", Utf16Bytes(L"result")));
    ASSERT_TRUE(WriteBytes(outside + L"\\pkg.exe.md5", "short"));
    ASSERT_TRUE(MakeSymbolicLink(outside, linked));
    const std::wstring params = l + L"Zarvo.Kel.Service.EXE.install";
    const struct {
        const char* action;
        std::wstring data;
        UINT result;
        Paths logs;
    } cases[] = {
        {"kelCreateSetupIni", l + L"|u|s|m|l|d|p|i|Mode", 161, {L"CreateFile '" + l + L"Setup.ini' refused"}},
        {"kelCreateMirrorIniMsi", f + L"template.ini|" + linked + L"|ProxyCern|proxy|3128|No|u|p|r|l|d", 161,
         {L"CopyFile '" + f + L"template.ini' '" + l + L"mirror.ini' refused"}},
        {"kelSetDbFlagsMsi", l, 161, {L"WriteKeyValue DatabaseDropExisting '" + params + L"' refused"}},
        {"kelSetDeleteDbFlagMsi", L"Keep?|" + l + L"|1.0|Custom|1.3.8195", 161,
         {L"WriteKeyValue DatabaseDropExisting '" + params + L"' refused"}},
        {"kelCopyFile", f + L"source.txt|" + l + L"copy.txt", 161,
         {L"CopyFile '" + f + L"source.txt' '" + l + L"copy.txt' refused"}},
        {"kelCopyFile", f + L"source.txt|" + l + L"new.txt", 161,
         {L"CopyFile '" + f + L"source.txt' '" + l + L"new.txt' refused"}},
        {"kelMoveFile", f + L"source.txt|" + l + L"copy.txt", 161,
         {L"MoveFile '" + f + L"source.txt' '" + l + L"copy.txt' refused"}},
        // Moving a file deletes it from its place.
        {"kelMoveFile", l + L"in.txt|" + f + L"out.txt", 161,
         {L"MoveFile '" + l + L"in.txt' '" + f + L"out.txt' refused"}},
        {"kelDeleteFile", l + L"gone.txt", 161, {L"DeleteFile '" + l + L"gone.txt' refused"}},
        {"kelProcessResultFileMsi", l + L"|Notice: [1]", 0,
         {L"DeleteFile '" + l + L"Zarvo.Kel.Service.EXE.result' refused"}},
        {"kelUnpackMirrorMsi", l + L"pkg.exe|" + l + L"pkg.exe.md5||Download|" + f + L"mirror", 0,
         {L"Invalid file " + l + L"pkg.exe.md5", L"DeleteFile " + l + L"pkg.exe refused",
          L"DeleteFile " + l + L"pkg.exe.md5 refused"}},
        {"kelUnpackMirrorMsi", l + L"in.exe||" + f + L"kept.exe|Temp|" + f + L"mirror", 0,
         {L"MoveFileEx " + f + L"kept.exe, " + l + L"in.exe refused", L"DeleteFile " + l + L"in.exe refused"}},
    };
    const auto before = Snapshot(outside);
    for (const auto& c : cases) {
        Session s;
        s.SetData(c.data);
        EXPECT_EQ(s.Call(c.action), c.result) << c.action << " " << kelh::Utf8(c.data);
        EXPECT_EQ(s.Logs(), c.logs) << c.action << " " << kelh::Utf8(c.data);
        EXPECT_EQ(Snapshot(outside), before) << c.action << " " << kelh::Utf8(c.data);
    }
    EXPECT_EQ(ListTree(t.Path()), (Paths{L"kept.exe", L"linked\\", L"outside\\", L"outside\\Setup.ini",
                                         L"outside\\Zarvo.Kel.Service.EXE.install",
                                         L"outside\\Zarvo.Kel.Service.EXE.result", L"outside\\copy.txt",
                                         L"outside\\gone.txt", L"outside\\in.exe", L"outside\\in.txt",
                                         L"outside\\mirror.ini", L"outside\\pkg.exe", L"outside\\pkg.exe.md5",
                                         L"source.txt", L"template.ini"}));
    RemoveSymbolicLink(linked);
}
