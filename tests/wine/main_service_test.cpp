// kelInstallServiceMsi with the setup fixture: the progress it shows from
// "MirrorState", cancel, the exit code, recovery and the result file.
#include "runtime/handles.h"
#include "service_helpers.h"
#include "support/file_tree.h"

using namespace kelt;

namespace {

// The fields are amount, unit, total, unit and file name, giving for example "1 KB of 2 KB:
// mirror.zip".
const std::wstring kTemplate = L"[1] [2] of [3] [4]: [5]";

// The deferred data of the action for a setup scenario in folder.
struct MainInstall {
    // The folder and the service are held by reference and must outlive this object. The scenario
    // path is empty until Write fills it, so Write comes before Command or Data wherever the setup
    // program is to run.
    const TempFolder& folder;
    const TestService& service;
    std::wstring setupScenario;

    std::wstring Ini() const { return folder / L"Setup.ini"; }
    std::wstring ResultFile() const { return folder / L"Zarvo.Kel.Service.EXE.result"; }
    std::wstring Command() const {
        return Quoted(BinPath(L"kel_main_setup.exe")) + L" " + Quoted(setupScenario);
    }
    // Twelve fields joined by bars: service name, command line, folder, three phase captions, the
    // line template, four unit names, and the folder again. The folder carries a trailing
    // backslash, since file names are appended to it. The action refuses a string with eleven
    // fields.
    std::wstring Data(const std::wstring& command) const {
        std::wstring dir = folder.Path() + L"\\";
        return service.Name() + L"|" + command + L"|" + dir + L"|Installing the service|Downloading|Preparing|" +
               kTemplate + L"|bytes|KB|MB|GB|" + dir;
    }
    std::wstring Data() const { return Data(Command()); }
    // Scenario lines for the setup program: its service and its progress file.
    std::string Head() const {
        // The service that the setup program creates runs with svc.txt as its own scenario, apart
        // from setup.txt.
        std::wstring svc = ServiceCommand(folder / L"svc.txt");
        return "service=" + kelh::Utf8(service.Name()) + "|" + kelh::Utf8(svc) + "\nini=" + kelh::Utf8(Ini()) + "\n";
    }
    // Replaces the scenario files of an earlier call, so a test can run several cases in one
    // folder. The empty svc.txt asks nothing special of the service.
    void Write(const std::string& lines) {
        WriteBytes(folder / L"svc.txt", "");
        setupScenario = WriteScenario(folder, L"setup.txt", Head() + lines);
    }
};

// The progress messages as "start|description|template" and "data|f1|f2|f3|f4|f5".
std::vector<std::wstring> Progress(const Session& s) {
    std::vector<std::wstring> out;
    for (const Message& m : s.Messages()) {
        if (m.kind == L"actionstart") {
            // The type must match exactly, so a message sent with extra button or icon flags would
            // fail here.
            EXPECT_EQ(m.type, static_cast<UINT>(INSTALLMESSAGE_ACTIONSTART));
            EXPECT_EQ(m.fields.size(), 6u);
            EXPECT_EQ(m.fields[1], L"InstallMainService");
            out.push_back(L"start|" + m.fields[2] + L"|" + m.fields[3]);
        } else if (m.kind == L"actiondata") {
            EXPECT_EQ(m.type, static_cast<UINT>(INSTALLMESSAGE_ACTIONDATA));
            // The single blank is the line of a phase that has no amounts to show. It is listed in
            // one short form, however many fields follow it.
            if (m.fields.size() > 1 && m.fields[1] == L" ") {
                out.push_back(L"data| ");
            } else {
                std::wstring line = L"data";
                // Field 0 is the record's own format string and is left out.
                for (size_t f = 1; f < m.fields.size(); ++f) line += L"|" + m.fields[f];
                out.push_back(line);
            }
        }
    }
    return out;
}

// The same list with runs of equal entries taken as one.
std::vector<std::wstring> Collapsed(const std::vector<std::wstring>& lines) {
    // How often the action polls within a sleep depends on timing, so tests compare the order of
    // the lines and not their number. Just neighbours are merged: A A B A becomes A B A, and a
    // phase that comes back stays visible.
    std::vector<std::wstring> out;
    for (const std::wstring& l : lines)
        if (out.empty() || out.back() != l) out.push_back(l);
    return out;
}

std::vector<std::wstring> Errors(const Session& s) {
    std::vector<std::wstring> out;
    for (const Message& m : s.Messages())
        if (m.kind == L"error") out.push_back(m.text);
    return out;
}

TEST(InstallService, ShowsThePhasesAndTheDownloadInItsUnits) {
    TempFolder folder;
    TestService t(L"Main");
    MainInstall main{folder, t, L""};
    // The amounts and the file name are written before State becomes 0, so the first pass that
    // sees the download finds all of its values. Each sleep is there to give the action time to
    // notice a state before the next one replaces it.
    main.Write(
        "write=BytesToDownload|3145728\nwrite=BytesDownloaded|1536\nwrite=DownloadingFile|mirror.zip\n"
        "write=State|0\nsleep=1600\n"
        "write=BytesDownloaded|1023\nsleep=1200\n"
        "write=State|1\nsleep=1200\nwrite=State|3\nsleep=1200\nexit=0\n");
    Session s;
    s.SetData(main.Data());
    EXPECT_EQ(s.Call("kelInstallServiceMsi"), 0u);
    EXPECT_TRUE(s.Logs().empty());
    // 3145728 is 3 * 1024 * 1024 and shows as 3 MB; 1536 is one and a half KB and is cut to 1 KB;
    // 1023 stays in bytes. State 0 is the download, 1 the preparation, and 3 goes back to the
    // caption of the beginning.
    std::vector<std::wstring> expected = {
        L"start|Installing the service|[1]", L"data| ",
        L"start|Downloading|" + kTemplate,
        L"data|1|KB|3|MB|mirror.zip",
        L"data|1023|bytes|3|MB|mirror.zip",
        L"start|Preparing|[1]", L"data| ",
        L"start|Installing the service|[1]", L"data| "};
    EXPECT_EQ(Collapsed(Progress(s)), expected);
    // A line on every pass while the state stays 0: more than one per value.
    std::vector<std::wstring> all = Progress(s);
    EXPECT_GE(std::count(all.begin(), all.end(), L"data|1|KB|3|MB|mirror.zip"), 2);
    EXPECT_TRUE(t.Exists());
    // The word "done" in the record shows that the setup program reached its own end.
    EXPECT_NE(RecordOf(main.setupScenario).find("done"), std::string::npos);
}

// A download progress line as the progress dialog shows it: its fields
// under the template of the action start, formatted with the session.
std::wstring ShownLine(const Session& s, const Message& m) {
    kel::MsiHandle record(MsiCreateRecord(5));
    // Field 0 is the format string that MsiFormatRecordW fills from fields 1 to 5. Because the
    // session is passed too, a property reference that took effect would show up as its value in
    // the text.
    MsiRecordSetStringW(record.Get(), 0, kTemplate.c_str());
    for (UINT f = 1; f < m.fields.size() && f <= 5; ++f) MsiRecordSetStringW(record.Get(), f, m.fields[f].c_str());
    wchar_t text[1024] = L"";
    DWORD count = 1024;
    MsiFormatRecordW(s.Handle(), record.Get(), text, &count);
    return text;
}

TEST(InstallService, TheSetupProgramsFileNameIsShownAsWritten) {
    TempFolder folder;
    TestService t(L"MainName");
    MainInstall main{folder, t, L""};
    // Square brackets, double braces and a percent reference each mean something to the
    // installer's formatting. The name must come out with all of them intact.
    const std::wstring file = L"mirror[KEL_SECRET]{{part}}[%PATH].zip";
    main.Write("write=BytesToDownload|2048\nwrite=BytesDownloaded|1024\nwrite=DownloadingFile|" + kelh::Utf8(file) +
               "\nwrite=State|0\nsleep=1200\nexit=0\n");
    Session s;
    // The property has a value, so an expanded reference would give a visibly different line
    // instead of the name as written.
    s.Set(L"KEL_SECRET", L"hunter2");
    s.SetData(main.Data());
    EXPECT_EQ(s.Call("kelInstallServiceMsi"), 0u);
    size_t lines = 0;
    for (const Message& m : s.Messages()) {
        // Skips messages that are no download line, such as the blank line of the first phase,
        // which carries no file name.
        if (m.kind != L"actiondata" || m.fields.size() < 6 || m.fields[5].empty()) continue;
        ++lines;
        EXPECT_EQ(ShownLine(s, m), L"1 KB of 2 KB: " + file);
    }
    // Without this the test would pass when no download line was sent and the loop compared
    // nothing.
    EXPECT_GE(lines, 1u);
}

TEST(InstallService, ClearsTheProgressOfAnEarlierRunAndReadsBadValuesAsNothing) {
    TempFolder folder;
    TestService t(L"MainStale");
    MainInstall main{folder, t, L""};
    // This key belongs to another section and has to survive the clearing, which is checked at the
    // end.
    WritePrivateProfileStringW(L"Web", L"URL", L"https://console", main.Ini().c_str());
    WritePrivateProfileStringW(L"MirrorState", L"State", L"3", main.Ini().c_str());
    WritePrivateProfileStringW(L"MirrorState", L"DownloadingFile", L"old.zip", main.Ini().c_str());
    // Counts that go backwards and a state of no meaning show nothing more.
    main.Write("sleep=700\nwrite=State|9\nwrite=BytesToDownload|10\nwrite=BytesDownloaded|20\nsleep=700\nexit=0\n");
    Session s;
    s.SetData(main.Data());
    EXPECT_EQ(s.Call("kelInstallServiceMsi"), 0u);
    // Neither the old state 3 and old.zip nor the new state 9 with 20 of 10 bytes adds a message.
    // What remains is the opening that the action shows by itself.
    std::vector<std::wstring> expected = {L"start|Installing the service|[1]", L"data| "};
    EXPECT_EQ(Progress(s), expected);
    wchar_t url[64] = {};
    GetPrivateProfileStringW(L"Web", L"URL", L"", url, 64, main.Ini().c_str());
    // The default is empty, so a lost key would give an empty string here and fail.
    EXPECT_STREQ(url, L"https://console");
}

TEST(InstallService, StateZeroTwoZeroStartsTheDownloadTwice) {
    TempFolder folder;
    TestService t(L"MainTwice");
    MainInstall main{folder, t, L""};
    // State 2 shows nothing of its own, but it ends the download phase, so the second 0 counts as
    // a new beginning. The list is compared without merging, because Collapsed would turn the two
    // equal starts into one.
    main.Write("write=State|0\nsleep=1200\nwrite=State|2\nsleep=1200\nwrite=State|0\nsleep=1200\nexit=0\n");
    Session s;
    s.SetData(main.Data());
    EXPECT_EQ(s.Call("kelInstallServiceMsi"), 0u);
    std::vector<std::wstring> expected = {L"start|Installing the service|[1]", L"data| ",
                                          L"start|Downloading|" + kTemplate, L"start|Downloading|" + kTemplate};
    // No file name was written: no progress line at all.
    EXPECT_EQ(Progress(s), expected);
}

TEST(InstallService, CancelDuringTheDownloadEndsTheProgramWith1223) {
    TempFolder folder;
    TestService t(L"MainCancel");
    MainInstall main{folder, t, L""};
    // With hang=1 the setup program does not end by itself, so the call returns just because
    // cancel ends the program.
    main.Write("result=" + kelh::Utf8(main.ResultFile()) +
               "|Download cancelled\nwrite=BytesToDownload|2048\nwrite=BytesDownloaded|1024\n"
               "write=DownloadingFile|m.zip\nwrite=State|0\nhang=1\n");
    Session s;
    s.SetData(main.Data());
    // The first answer goes to the line " ", the next two to progress lines.
    s.Answers({kelh::kAnswerOk, kelh::kAnswerOk, kelh::kAnswerCancel});
    // 1223 is ERROR_CANCELLED. It is the exit code given to the ended program, and the action
    // returns and logs it like any other code.
    EXPECT_EQ(s.Call("kelInstallServiceMsi"), 1223u);
    EXPECT_EQ(s.Logs(), std::vector<std::wstring>{main.Command() + L" returned 1223"});
    std::vector<std::wstring> progress = Progress(s);
    // Two entries for the opening, one start of the download and two progress lines. The cancel
    // answers the second of those, which is therefore the last message of the progress.
    ASSERT_EQ(progress.size(), 5u);
    EXPECT_EQ(progress[4], L"data|1|KB|2|KB|m.zip");
    EXPECT_EQ(Errors(s), std::vector<std::wstring>{L"Download cancelled"});
    // The result file is shown as an error and then deleted on this path too. The missing "done"
    // shows that the program was stopped before its own end.
    EXPECT_FALSE(FileExists(main.ResultFile()));
    EXPECT_EQ(RecordOf(main.setupScenario).find("done"), std::string::npos);
}

// Ends the setup program from outside once it has noted its process id.
DWORD WINAPI KillSetup(void* scenario) {
    // Waits up to 100 times 50 ms, about five seconds, for the process id to appear in the record.
    // The string behind the pointer belongs to the test and must stay unchanged while this thread
    // runs.
    for (int k = 0; k < 100; ++k) {
        DWORD pid = RecordedProcessId(*static_cast<std::wstring*>(scenario));
        if (pid) {
            // Leaves the action time to notice the download before the program disappears; the
            // test expects the start of that phase.
            Sleep(700);
            HANDLE h = OpenProcess(PROCESS_TERMINATE, FALSE, pid);
            if (h) {
                TerminateProcess(h, 9);
                CloseHandle(h);
            }
            return 0;
        }
        Sleep(50);
    }
    return 1;
}

TEST(InstallService, ASetupKilledFromOutsideEndsTheWatchWithItsExitCode) {
    TempFolder folder;
    TestService t(L"MainKilled");
    MainInstall main{folder, t, L""};
    main.Write("write=BytesToDownload|100\nwrite=BytesDownloaded|5\nwrite=DownloadingFile|k.zip\n"
               "write=State|0\nhang=1\n");
    Session s;
    s.SetData(main.Data());
    // Started before the call, because the call does not return until the setup program has ended.
    HANDLE killer = CreateThread(nullptr, 0, KillSetup, &main.setupScenario, 0, nullptr);
    ASSERT_NE(killer, nullptr);
    UINT r = s.Call("kelInstallServiceMsi");
    // The thread reads a string in this function, so it has to finish before the function is left.
    WaitForSingleObject(killer, INFINITE);
    CloseHandle(killer);
    EXPECT_EQ(r, 9u);
    EXPECT_EQ(s.Logs(), std::vector<std::wstring>{main.Command() + L" returned 9"});
    EXPECT_TRUE(Errors(s).empty());
    std::vector<std::wstring> progress = Progress(s);
    // The number of progress lines depends on timing, so a minimum is checked. Index 2, after the
    // two opening entries, is the start of the download in any case.
    ASSERT_GE(progress.size(), 3u);
    EXPECT_EQ(progress[2], L"start|Downloading|" + kTemplate);
}

TEST(InstallService, CancelBeforeTheStartRunsNoProgramButTheOldServiceIsGone) {
    TempFolder folder;
    TestService t(L"MainEarly");
    MainInstall main{folder, t, L""};
    main.Write("exit=0\n");
    {
        // Installs a service under the same name through another action, in a session that is over
        // before the real one begins.
        Session old;
        old.SetData(t.Name() + L"|" + ServiceCommand(folder / L"svc.txt"));
        ASSERT_EQ(old.Call("kelInstallMonitorServiceMsi"), 0u);
    }
    Session s;
    s.SetData(main.Data());
    s.Answers({kelh::kAnswerCancel});
    // Cancelling at the first line returns 0 and not 1223, as there is no program whose exit code
    // could be passed on.
    EXPECT_EQ(s.Call("kelInstallServiceMsi"), 0u);
    std::vector<std::wstring> expected = {L"Service '" + t.Name() + L"' exists",
                                          L"Service '" + t.Name() + L"' deleted"};
    EXPECT_EQ(s.Logs(), expected);
    // The old service is deleted before the first progress line is answered, so cancel does not
    // bring it back. The setup program writes a record as soon as it runs; its absence shows that
    // it was never started.
    EXPECT_FALSE(t.Exists());
    EXPECT_FALSE(FileExists(main.setupScenario + L".record"));
}

TEST(InstallService, AFailingSetupShowsItsResultFileOnceAndReturnsItsCode) {
    TempFolder folder;
    TestService t(L"MainFail");
    MainInstall main{folder, t, L""};
    // Longer than the action shows: of 2000 characters 1023 are expected, which is what a buffer
    // of 1024 holds besides its terminator.
    std::string longText(2000, 'x');
    struct Case {
        std::string text;
        std::vector<std::wstring> shown;
    } cases[] = {
        {"The database cannot be created.\\nAsk your administrator.",
         {L"The database cannot be created.\nAsk your administrator."}},
        {"", {}},
        {longText, {std::wstring(1023, L'x')}},
        // The deferred data holds the setup line: a reference to it stays text.
        {"Setup failed: [CustomActionData] [%PATH] {{detail}} [1]",
         {L"Setup failed: [CustomActionData] [%PATH] {{detail}} [1]"}},
    };
    for (const Case& c : cases) {
        // The setup program creates its service even when it then exits with 3, so each case has
        // to begin without it.
        t.Remove();  // the setup program of the case before created it
        main.Write("result=" + kelh::Utf8(main.ResultFile()) + "|" + c.text + "\nexit=3\n");
        Session s;
        s.SetData(main.Data());
        EXPECT_EQ(s.Call("kelInstallServiceMsi"), 3u);
        EXPECT_EQ(s.Logs(), std::vector<std::wstring>{main.Command() + L" returned 3"});
        // An empty result file gives no message at all, and the others give exactly one.
        EXPECT_EQ(Errors(s), c.shown);
        for (const Message& m : s.Messages()) {
            if (m.kind == L"error") {
                EXPECT_EQ(m.type, static_cast<UINT>(INSTALLMESSAGE_ERROR));
            }
        }
        // The file is deleted after each case, also when it was empty and nothing was shown.
        EXPECT_FALSE(FileExists(main.ResultFile()));
    }
}

TEST(InstallService, AProgramThatCannotStartReportsItsErrorAndTheResultFile) {
    TempFolder folder;
    TestService t(L"MainMissing");
    MainInstall main{folder, t, L""};
    // No setup program will run, so this file can come from nowhere but an earlier run. It is
    // still shown and deleted, which means that the action does not clear it beforehand.
    WriteBytes(main.ResultFile(), Utf16Bytes(L"left by an earlier run"));
    std::wstring missing = Quoted(folder / L"missing.exe");
    Session s;
    s.SetData(main.Data(missing));
    // 2 is ERROR_FILE_NOT_FOUND; when the program cannot start, its error code becomes the return
    // value.
    EXPECT_EQ(s.Call("kelInstallServiceMsi"), 2u);
    EXPECT_EQ(s.Logs(), std::vector<std::wstring>{L"CreateProcess " + missing + L" error 2"});
    EXPECT_EQ(Errors(s), std::vector<std::wstring>{L"left by an earlier run"});
    EXPECT_FALSE(FileExists(main.ResultFile()));
}

// Setup.ini and the result file, each a link to a file outside, or in a
// folder that is a link to a folder outside: the progress keys are not
// cleared through the one, the other is not deleted.
TEST(InstallService, WritesAndDeletesNothingThroughALinkInItsFilesPlaces) {
    for (bool folderIsLink : {false, true}) {
        TempFolder folder;
        TestService t(L"MainPlanted");
        MainInstall main{folder, t, L""};
        const std::wstring outsideIni = folder / L"outside\\Setup.ini";
        const std::wstring outsideResult = folder / L"outside\\Zarvo.Kel.Service.EXE.result";
        ASSERT_TRUE(MakeTree(folder.Path(), {L"outside\\"}));
        // Holds a progress key that the action would clear if it followed the link, so unchanged
        // bytes prove that it did not.
        ASSERT_TRUE(WriteBytes(outsideIni, "[MirrorState]\r\nState=3\r\n"));
        ASSERT_TRUE(WriteBytes(outsideResult, Utf16Bytes(L"outside")));
        const std::wstring linked = folder / L"linked";
        std::wstring ini = main.Ini(), result = main.ResultFile(), data;
        const std::wstring missing = Quoted(folder / L"missing.exe");
        // In this case the two files are ordinary ones and just the folder above them is a link.
        // The data is put together by hand, because Data would name the real folder.
        if (folderIsLink) {
            ASSERT_TRUE(MakeSymbolicLink(folder / L"outside", linked));
            ini = linked + L"\\Setup.ini";
            result = linked + L"\\Zarvo.Kel.Service.EXE.result";
            data = t.Name() + L"|" + missing + L"|" + linked + L"\\|Installing|Downloading|Preparing|" + kTemplate +
                   L"|bytes|KB|MB|GB|" + linked + L"\\";
        } else {
            ASSERT_TRUE(MakeSymbolicLink(outsideIni, ini));
            ASSERT_TRUE(MakeSymbolicLink(outsideResult, result));
            data = main.Data(missing);
        }
        Session s;
        s.SetData(data);
        EXPECT_EQ(s.Call("kelInstallServiceMsi"), 2u) << folderIsLink;
        // A refusal is logged but does not end the action: it goes on to start the program, and
        // the start error 2 is what it returns. The lines also give the order: clear the progress,
        // start the program, delete the result file.
        EXPECT_EQ(s.Logs(), (std::vector<std::wstring>{L"WritePrivateProfileString '" + ini + L"' refused",
                                                       L"CreateProcess " + missing + L" error 2",
                                                       L"DeleteFile '" + result + L"' refused"}))
            << folderIsLink;
        EXPECT_EQ(ReadBytes(outsideIni), "[MirrorState]\r\nState=3\r\n") << folderIsLink;
        EXPECT_EQ(ReadBytes(outsideResult), Utf16Bytes(L"outside")) << folderIsLink;
        // The links are taken away before the temporary folder is cleaned up.
        if (folderIsLink) {
            RemoveSymbolicLink(linked);
        } else {
            RemoveSymbolicLink(ini);
            RemoveSymbolicLink(result);
        }
    }
}

// A Setup.ini that a user made, swapped for a link to a file outside by a
// second process the moment the action touches it: the progress keys go
// from a copy of the DLL's own, never from the file outside.
TEST(InstallService, ClearsTheProgressOnlyInAFileOfItsOwn) {
    TempFolder folder;
    TestService t(L"MainRaced");
    MainInstall main{folder, t, L""};
    const std::wstring outside = folder / L"outside.ini";
    const std::string progress = "[MirrorState]\r\nState=3\r\n";
    const std::wstring missing = Quoted(folder / L"missing.exe");
    // Counts the links over all rounds. Whether the second process hits the right moment is a
    // matter of timing, so a single round without a link is accepted, but four such rounds are
    // not.
    long planted = 0;
    for (int round = 0; round < 4; ++round) {
        ASSERT_TRUE(WriteBytes(outside, progress));
        LinkPlanter planter(folder.Path(), L"Setup.ini", outside, true, folder.Path());
        ASSERT_TRUE(planter.Started()) << "the second process did not start; nothing was tried";
        Session s;
        // The missing program ends the action soon after the progress was cleared, and clearing is
        // the step this test is about.
        s.SetData(main.Data(missing));
        EXPECT_EQ(s.Call("kelInstallServiceMsi"), 2u);
        // The second process is stopped before the outside file is read, so nothing changes during
        // the comparison. A negative count means that it failed.
        const long made = planter.Stop();
        ASSERT_GE(made, 0);
        planted += made;
        EXPECT_EQ(ReadBytes(outside), progress) << "round " << round;
        // Removes a link that is still in place, so the next round does not begin with it.
        RemoveSymbolicLink(main.Ini());
    }
    EXPECT_GT(planted, 0) << "the second process never planted its link";
}

TEST(InstallService, ASetupThatLeavesNoServiceFailsWithOpenServiceAndShowsNoResult) {
    TempFolder folder;
    TestService t(L"MainNone");
    MainInstall main{folder, t, L""};
    WriteBytes(folder / L"svc.txt", "");
    // Written without Head, so the scenario names no service: the setup program reports success
    // and creates nothing.
    main.setupScenario = WriteScenario(folder, L"setup.txt", "exit=0\n");
    WriteBytes(main.ResultFile(), Utf16Bytes(L"not for this case"));
    Session s;
    s.SetData(main.Data());
    // 1060 is ERROR_SERVICE_DOES_NOT_EXIST. An exit code of 0 is not enough, as the action opens
    // the service afterwards and returns the error of that.
    EXPECT_EQ(s.Call("kelInstallServiceMsi"), 1060u);
    EXPECT_EQ(s.Logs(), std::vector<std::wstring>{L"OpenService '" + t.Name() + L"' error 1060"});
    EXPECT_TRUE(Errors(s).empty());
    // The result file is for a setup that failed or could not start. Here it is neither shown nor
    // deleted.
    EXPECT_TRUE(FileExists(main.ResultFile()));
}

TEST(InstallService, ElevenFieldsAreRefusedWithoutTouchingAService) {
    TempFolder folder;
    TestService t(L"MainBad");
    {
        Session old;
        // A real service under the same name, so that a deletion before the check of the data
        // would be noticed.
        old.SetData(t.Name() + L"|" + ServiceCommand(WriteScenario(folder, L"svc.txt", "")));
        ASSERT_EQ(old.Call("kelInstallMonitorServiceMsi"), 0u);
    }
    Session s;
    s.SetData(t.Name() + L"|a|b|c|d|e|f|g|h|i|j");
    // 87 is ERROR_INVALID_PARAMETER. The fields are counted before anything else happens: the one
    // message is the log line, no progress is shown, and the service is still there.
    EXPECT_EQ(s.Call("kelInstallServiceMsi"), 87u);
    EXPECT_EQ(s.Logs(), std::vector<std::wstring>{L"ParseParameters failed in kelInstallServiceMsi"});
    EXPECT_EQ(s.Messages().size(), 1u);
    EXPECT_TRUE(t.Exists());
}

TEST(InstallService, LeavesNoHandleOpen) {
    TempFolder folder;
    TestService t(L"MainHandles");
    MainInstall main{folder, t, L""};
    main.Write("write=BytesToDownload|10\nwrite=BytesDownloaded|1\nwrite=DownloadingFile|f\nwrite=State|0\n"
               "sleep=600\nexit=0\n");
    Session s;
    // The session is created outside, so its own handles do not enter the count. Fewer handles
    // than before are accepted, more are not.
    long left = KernelHandlesLeftBy([&] {
        s.SetData(main.Data());
        s.Call("kelInstallServiceMsi");
    }, 3);
    EXPECT_LE(left, 0);
    int records = InstallerHandlesLeftBy([&](Session& busy) {
        busy.SetData(main.Data());
        // The second answer cancels at the first download line, so this count covers the records
        // made on the way out through cancel, while the one above covers a normal end.
        busy.Answers({kelh::kAnswerOk, kelh::kAnswerCancel});
        busy.Call("kelInstallServiceMsi");
    });
    EXPECT_EQ(records, 0);
}

}  // namespace
