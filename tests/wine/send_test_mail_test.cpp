// kelSendTestMailMsi and the tester runner it shares with the database
// test, against the mail tester stand-in run hidden by the action.
#include "programs/process_host.h"
#include "support/tester_bed.h"
#include "testers/tester_runner.h"

using namespace kelt;

namespace {

struct MailRun {
    TesterBed bed;
    std::wstring tester = bed.Install(L"kel_mail_tester.exe");
    Session s;

    MailRun(const std::wstring& scenario = L"result=SendSuccess=1\n") {
        bed.Scenario(tester, scenario);
        s.Set(L"AI_ZARVO.KEL.EMAILTEST.EXE", tester);
        s.Set(L"KelInst_DIR", bed.Folder());
        s.Set(L"SMTP_ADDRESS", L"127.0.0.1");
        s.Set(L"SMTP_PORT", L"2525");
        s.Set(L"SMTP_FROM", L"kel@example.com");
        s.Set(L"SMTP_EMAIL", L"admin@example.com");
    }
    UINT Call() { return s.Call("kelSendTestMailMsi"); }
    std::vector<std::wstring> Args() const { return bed.ReceivedAll(tester, L"arg"); }
    // The result file the tester was given, from its arguments.
    std::wstring ResultArg() const {
        std::vector<std::wstring> args = Args();
        return args.size() >= 2 && args[args.size() - 2] == L"-f" ? args.back() : L"";
    }
    // Every run ends the same way: no result file left, both properties set
    // in order.
    void ExpectFinished(const std::wstring& message, const std::wstring& type) {
        EXPECT_TRUE(bed.ResultFiles().empty());
        const auto& set = s.PropertiesSet();
        ASSERT_EQ(set.size(), 2u);
        EXPECT_EQ(set[0].first, L"SmtpTestResult");
        EXPECT_EQ(set[1].first, L"SmtpTestResultType");
        EXPECT_EQ(s.Get(L"SmtpTestResult"), message);
        EXPECT_EQ(s.Get(L"SmtpTestResultType"), type);
    }
};

TEST(SendTestMail, TheTesterReceivesTheTypedValuesAsTheyWereTyped) {
    const std::wstring passwords[] = {L"p a\"ss\\", L"pa|ss*", L"\"", L"\\\\", L" ", L"a\\\"b c\\\\", L"*"};
    for (const std::wstring& password : passwords) {
        MailRun run;
        run.s.Set(L"SMTP_SSL", L"YES");
        run.s.Set(L"SMTP_USER", L"DOMAIN\\mail user");
        run.s.Set(L"SMTP_PASSWORD", password);
        run.s.Set(L"SMTP_FROM", L"\"Kel Setup\" <kel@example.com>");
        EXPECT_EQ(run.Call(), 0u);
        std::vector<std::wstring> args = run.Args();
        const std::vector<std::wstring> expected = {
            run.tester, L"-h", L"127.0.0.1", L"-p", L"2525", L"-s", L"-l", L"DOMAIN\\mail user", L"-d", password,
            L"-a", L"\"Kel Setup\" <kel@example.com>", L"-r", L"admin@example.com", L"-o", L"65001", L"-t", L"30",
            L"-f", run.ResultArg()};
        EXPECT_EQ(args, expected) << kelh::Utf8(password);
        EXPECT_EQ(run.bed.ReceivedAll(run.tester, L"crt-arg"), expected) << kelh::Utf8(password);
        EXPECT_EQ(run.ResultArg().rfind(run.bed.Folder() + L"\\kel", 0), 0u);
        run.ExpectFinished(L"[STR_SMTP_TEST_OK]", L"Message");
    }
}

TEST(SendTestMail, OrdinaryValuesGiveTheDocumentedCommandLine) {
    MailRun run;
    run.s.Set(L"KelInst_DIR", run.bed.Folder() + L"\\");
    run.s.Set(L"SMTP_SSL", L"1");
    run.s.Set(L"SMTP_USER", L"mailer");
    run.s.Set(L"SMTP_PASSWORD", L"Secret1");
    run.Call();
    // One separator between the folder and the result file's name.
    std::wstring result = run.ResultArg();
    ASSERT_EQ(result.rfind(run.bed.Folder() + L"\\kel", 0), 0u) << kelh::Utf8(result);
    EXPECT_EQ(result.find(L"\\\\"), std::wstring::npos);
    EXPECT_EQ(run.bed.ReceivedOne(run.tester, L"line"),
              L"\"" + run.tester + L"\" -h 127.0.0.1 -p 2525 -l mailer -d Secret1 -a kel@example.com -r "
              L"admin@example.com -o 65001 -t 30 -f \"" + result + L"\"");
    // No folder of its own: it runs in the installer's current folder.
    wchar_t here[MAX_PATH];
    GetCurrentDirectoryW(MAX_PATH, here);
    EXPECT_EQ(run.bed.ReceivedOne(run.tester, L"cwd"), here);
}

TEST(SendTestMail, WithoutAUserNeitherLoginNorPasswordIsPassedAndAnEmptyValueKeepsItsPlace) {
    MailRun run;
    run.s.Set(L"SMTP_PASSWORD", L"Secret1");
    run.s.Set(L"SMTP_PORT", L"");
    run.Call();
    std::vector<std::wstring> args = run.Args();
    const std::vector<std::wstring> expected = {run.tester, L"-h", L"127.0.0.1", L"-p", L"", L"-a",
                                                L"kel@example.com", L"-r", L"admin@example.com", L"-o", L"65001",
                                                L"-t", L"30", L"-f", run.ResultArg()};
    EXPECT_EQ(args, expected);
}

TEST(SendTestMail, AFailingTesterIsLoggedWithThePasswordAsAsterisks) {
    MailRun run(L"exit=3\n");
    const std::wstring password = L"p a\"ss\\";
    run.s.Set(L"SMTP_USER", L"mailer");
    run.s.Set(L"SMTP_PASSWORD", password);
    run.Call();
    std::wstring result = run.ResultArg();
    ASSERT_EQ(run.s.Logs().size(), 1u);
    EXPECT_EQ(run.s.Logs()[0], L"\"" + run.tester + L"\" -h 127.0.0.1 -p 2525 -l mailer -d \"*********\" -a "
                               L"kel@example.com -r admin@example.com -o 65001 -t 30 -f \"" + result +
                               L"\" returned 3");
    run.ExpectFinished(L"[STR_CANNOT_TEST_SMTP]\n" + SystemText(3), L"Error");
}

TEST(SendTestMail, AMissingTesterIsACannotTestWithThePasswordMasked) {
    MailRun run;
    std::wstring missing = run.bed.Folder() + L"\\no tester.exe";
    run.s.Set(L"AI_ZARVO.KEL.EMAILTEST.EXE", missing);
    run.s.Set(L"SMTP_USER", L"mailer");
    run.s.Set(L"SMTP_PASSWORD", L"pa|ss*");
    run.Call();
    ASSERT_EQ(run.s.Logs().size(), 1u);
    std::wstring line = run.s.Logs()[0];
    EXPECT_EQ(line.rfind(L"CreateProcess \"" + missing + L"\" -h 127.0.0.1 -p 2525 -l mailer -d ****** -a ", 0), 0u)
        << kelh::Utf8(line);
    EXPECT_EQ(line.substr(line.size() - 8), L" error 2");
    run.ExpectFinished(L"[STR_CANNOT_TEST_SMTP]\n" + SystemText(2), L"Error");
}

TEST(SendTestMail, ATesterNotNamedByAFullPathIsNeverStarted) {
    // A planted tester in the current folder, and one below it.
    TempFolder here;
    ASSERT_TRUE(CopyFileW(BinPath(L"kel_mail_tester.exe").c_str(), (here / L"kelplant.exe").c_str(), FALSE));
    ASSERT_TRUE(CreateDirectoryW((here / L"sub").c_str(), nullptr));
    ASSERT_TRUE(CopyFileW(BinPath(L"kel_mail_tester.exe").c_str(), (here / L"sub\\kelplant.exe").c_str(), FALSE));
    CurrentFolder current(here.Path());
    for (const std::wstring& value : {L"kelplant.exe", L"sub\\kelplant.exe", L"kelplant", L"C:kelplant.exe"}) {
        MailRun run;
        run.s.Set(L"AI_ZARVO.KEL.EMAILTEST.EXE", value);
        run.s.Set(L"SMTP_USER", L"mailer");
        run.s.Set(L"SMTP_PASSWORD", L"secret");
        EXPECT_EQ(run.Call(), 0u);
        EXPECT_EQ(run.s.Logs(),
                  std::vector<std::wstring>{L"AI_ZARVO.KEL.EMAILTEST.EXE '" + value + L"' refused: not a full path"});
        EXPECT_FALSE(FileExists(here / L"kelplant.exe.received")) << kelh::Utf8(value);
        EXPECT_FALSE(FileExists(here / L"sub\\kelplant.exe.received")) << kelh::Utf8(value);
        run.ExpectFinished(L"[STR_CANNOT_TEST_SMTP]\n" + SystemText(ERROR_BAD_PATHNAME), L"Error");
    }
}

TEST(SendTestMail, TheResultFileDecides) {
    const struct {
        std::wstring scenario, message, type;
        std::vector<std::wstring> logs;
    } cases[] = {
        {L"result=SendSuccess=1\nresult=FailureMessage=unused\n", L"[STR_SMTP_TEST_OK]", L"Message", {L"SendSuccess=1"}},
        {L"result=SendSuccess=0\nresult=FailureMessage=535 authentication failed\n",
         L"[STR_SMTP_TEST_FAIL]\n535 authentication failed", L"Error",
         {L"SendSuccess=0", L"FailureMessage=535 authentication failed"}},
        {L"result=SendSuccess=true\n", L"[STR_SMTP_TEST_FAIL]\n", L"Error", {L"SendSuccess=true", L"FailureMessage="}},
        // Nothing written: both lines with empty values, row 3.
        {L"", L"[STR_SMTP_TEST_FAIL]\n", L"Error", {L"SendSuccess=", L"FailureMessage="}},
        {L"write=no\n", L"[STR_SMTP_TEST_FAIL]\n", L"Error", {L"SendSuccess=", L"FailureMessage="}},
        // A failure text longer than its buffer is cut to keep the message at 1023.
        {L"result=SendSuccess=0\nresult=FailureMessage=" + std::wstring(1500, L'f') + L"\n",
         L"[STR_SMTP_TEST_FAIL]\n" + std::wstring(1002, L'f'), L"Error", {}},
    };
    for (const auto& c : cases) {
        MailRun run(c.scenario);
        EXPECT_EQ(run.Call(), 0u);
        if (!c.logs.empty()) {
            EXPECT_EQ(run.s.Logs(), c.logs) << kelh::Utf8(c.scenario);
        }
        run.ExpectFinished(c.message, c.type);
    }
}

TEST(SendTestMail, ALineThatDoesNotFitIsNotRunAndLeavesNoResultFile) {
    // Typed values of 259 characters make more than the line's 1,560: cut,
    // the tester would lose its last options and be told another "-f".
    MailRun run;
    const std::wstring secret = L"Secret1" + std::wstring(252, L's');
    for (const wchar_t* name : {L"SMTP_ADDRESS", L"SMTP_PORT", L"SMTP_USER", L"SMTP_FROM", L"SMTP_EMAIL"})
        run.s.Set(name, std::wstring(259, L'x'));
    run.s.Set(L"SMTP_PASSWORD", secret);
    EXPECT_EQ(run.Call(), 0u);
    EXPECT_TRUE(run.bed.Received(run.tester).empty());
    ASSERT_EQ(run.s.Logs().size(), 1u);
    const std::wstring line = run.s.Logs()[0];
    EXPECT_EQ(line.rfind(L"CreateProcess \"" + run.tester + L"\" -h " + std::wstring(259, L'x') + L" -p ", 0), 0u)
        << kelh::Utf8(line);
    EXPECT_EQ(line.substr(line.size() - 10), L" error 206");
    EXPECT_EQ(line.find(L"Secret1"), std::wstring::npos);
    run.ExpectFinished(L"[STR_CANNOT_TEST_SMTP]\n" + SystemText(206), L"Error");
}

TEST(SendTestMail, AResultFileThatCannotBeCreatedStopsBeforeTheTester) {
    MailRun run;
    std::wstring missing = run.bed.Folder() + L"\\missing";
    run.s.Set(L"KelInst_DIR", missing + L"\\");
    run.Call();
    ASSERT_EQ(run.s.Logs().size(), 1u);
    EXPECT_EQ(run.s.Logs()[0], L"GetTempFileName " + missing + L" error 267");
    EXPECT_TRUE(run.bed.Received(run.tester).empty());
    run.ExpectFinished(L"[STR_CANNOT_TEST_SMTP]\n" + SystemText(267), L"Error");
}

TEST(SendTestMail, LeavesNoHandleBehind) {
    MailRun run;
    EXPECT_EQ(KernelHandlesLeftBy([&] { run.Call(); }), 0);
    EXPECT_EQ(InstallerHandlesLeftBy([&](Session& s) {
                  s.Set(L"AI_ZARVO.KEL.EMAILTEST.EXE", run.tester);
                  s.Set(L"KelInst_DIR", run.bed.Folder());
                  s.Call("kelSendTestMailMsi");
              }),
              0);
}

TEST(ProgramRunner, TheSystemGivesTheExitCodeAsItIsRunsInTheFolderAndReportsTheStartError) {
    TesterBed bed;
    std::wstring tester = bed.Install(L"kel_mail_tester.exe");
    bed.Scenario(tester, L"exit=4294967295\n");
    std::u16string line = u"\"" + std::u16string(tester.begin(), tester.end()) + u"\" -x";
    std::u16string folder(bed.Folder().begin(), bed.Folder().end());
    kel::SystemProgram program(0);
    EXPECT_EQ(program.Start(line.data(), kel::kCreateNoWindow, kel::ProgramWindow::Hidden, folder.c_str()), 0u);
    program.Wait();
    uint32_t exitCode = 0;
    EXPECT_TRUE(program.ExitCode(&exitCode));
    EXPECT_EQ(exitCode, 0xFFFFFFFFu);
    EXPECT_EQ(bed.ReceivedOne(tester, L"cwd"), bed.Folder());

    std::u16string missing = u"\"" + folder + u"\\none.exe\"";
    kel::SystemProgram none(0);
    EXPECT_EQ(none.Start(missing.data(), kel::kCreateNoWindow, kel::ProgramWindow::Hidden, nullptr),
              static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
    EXPECT_EQ(none.Process(), nullptr);
}

TEST(TesterRunner, TheSystemTextIsEmptyWhenTheSystemHasNone) {
    char16_t text[kel::kSystemTextChars];
    kel::SystemErrorText(3758096385u, text);
    EXPECT_EQ(text[0], 0);
    // A text with inserts cannot be formatted without arguments: none, not a part.
    kel::SystemErrorText(ERROR_BAD_EXE_FORMAT, text);
    EXPECT_EQ(text[0], 0);
    kel::SystemErrorText(ERROR_SERVICE_DOES_NOT_EXIST, text);
    EXPECT_EQ(std::wstring(reinterpret_cast<wchar_t*>(text)), SystemText(ERROR_SERVICE_DOES_NOT_EXIST));
    EXPECT_NE(text[0], 0);
}

}  // namespace
