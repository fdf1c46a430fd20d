// kelTestDbConnectionMsi end to end: the service-installer stand-in
// installs the database tester stand-in as a real service of Wine's service
// manager, the action starts it, waits for it and removes it.
#include <algorithm>

#include "support/tester_bed.h"

using namespace kelt;

namespace {

// The log lines and the first argument of the started service are compared with this name, so it
// has to be the one the action itself uses. It contains spaces, which is why a logged start line
// shows it in quotes.
const wchar_t kServiceName[] = L"zarvo! Administration Console Connection Tester";
const std::wstring kAccount = L"NT AUTHORITY\\NETWORK SERVICE";
// A space, a quote and a trailing backslash are what an argument in quotes can break on. These 7
// characters become 9 in the escaped form below: the quote gains a backslash, and the last
// backslash is doubled because the closing quote follows it.
const std::wstring kAccountPassword = L"p a\"ss\\";
const std::wstring kAccountPasswordEscaped = L"p a\\\"ss\\\\";
// The service has to receive these 12 characters unchanged as one argument, quote and trailing
// backslash included.
const std::wstring kDbPassword = L"db|pa*ss \"x\\";
// The error fields are left out, so a run with this scenario also shows how absent values are
// logged: the name with nothing behind its equals sign.
const std::wstring kOk = L"result=ConnectionSuccess=1\nresult=DatabaseExists=1\nresult=AccessSuccess=1\n";

// Query access is enough, since only the success of the open counts. The handle is closed before
// the return, which then compares its value and no longer uses it. False also comes back when the
// service manager itself cannot be opened.
bool TesterServiceExists() {
    SC_HANDLE manager = OpenSCManagerW(nullptr, nullptr, SC_MANAGER_CONNECT);
    SC_HANDLE service = manager ? OpenServiceW(manager, kServiceName, SERVICE_QUERY_STATUS) : nullptr;
    if (service) CloseServiceHandle(service);
    if (manager) CloseServiceHandle(manager);
    return service != nullptr;
}

// Registers the service without starting it, to play a leftover of an earlier run. The path is
// stored in quotes because the service manager would otherwise split it at a space.
bool CreateTesterService(const std::wstring& binary) {
    SC_HANDLE manager = OpenSCManagerW(nullptr, nullptr, SC_MANAGER_ALL_ACCESS);
    SC_HANDLE service = manager ? CreateServiceW(manager, kServiceName, kServiceName, SERVICE_ALL_ACCESS,
                                                 SERVICE_WIN32_OWN_PROCESS, SERVICE_DEMAND_START, SERVICE_ERROR_NORMAL,
                                                 (L"\"" + binary + L"\"").c_str(), nullptr, nullptr, nullptr, nullptr,
                                                 nullptr)
                                : nullptr;
    if (service) CloseServiceHandle(service);
    if (manager) CloseServiceHandle(manager);
    return service != nullptr;
}

// Does nothing when the service does not exist, so it can run before and after a test alike.
// DeleteService only marks the service; it goes once it is stopped and its last handle is closed,
// so the handle must not be kept.
void DeleteTesterService() {
    SC_HANDLE manager = OpenSCManagerW(nullptr, nullptr, SC_MANAGER_ALL_ACCESS);
    SC_HANDLE service = manager ? OpenServiceW(manager, kServiceName, SERVICE_ALL_ACCESS) : nullptr;
    if (service) DeleteService(service);
    if (service) CloseServiceHandle(service);
    if (manager) CloseServiceHandle(manager);
}

// One run of the action in a bed of its own. DB_AUTH and DbTestButton are not set here: each test
// chooses them, and a test that leaves out the button expects the form of a failure that ends in
// [STR_PROCEED].
struct DbRun {
    // The bed must stay the first member: the initialisers of the two paths below call it, and
    // members are initialised in the order of their declaration.
    TesterBed bed;
    std::wstring utility = bed.Install(L"kel_install_util.exe");
    std::wstring tester = bed.Install(L"kel_db_tester.exe");
    Session s;

    explicit DbRun(const std::wstring& testerScenario = kOk, const std::wstring& utilityScenario = L"") {
        bed.Scenario(tester, testerScenario);
        bed.Scenario(utility, utilityScenario);
        s.Set(L"INSTALL_UTIL", utility);
        s.Set(L"AI_ZARVO.KEL.CONNTEST.EXE", tester);
        // The trailing backslash is deliberate input: the first test checks that the result file's
        // path has no doubled backslash.
        s.Set(L"KelInst_DIR", bed.Folder() + L"\\");
        s.Set(L"KEL_USER", kAccount);
        s.Set(L"KEL_PASSWORD", kAccountPassword);
        s.Set(L"SqlServerBrowseComboBox", L"127.0.0.1\\KEL");
        s.Set(L"DB_NAME", L"KEL");
        s.Set(L"DB_USERNAME", L"sa");
        s.Set(L"DB_PASSWORD", kDbPassword);
    }
    UINT Call() { return s.Call("kelTestDbConnectionMsi"); }
    // The utility's line as the log must show it. The nine stars match the escaped password, not
    // the 7 characters of the plain one, so a change of kAccountPassword needs a new count here.
    std::wstring UtilityLine() const {
        return L"\"" + utility + L"\" /username=\"" + kAccount + L"\" /password=\"*********\" \"" + tester + L"\"";
    }
    // Every run ends the same way: no result file, no tester service, both
    // properties set in order, and no password in any log line.
    void ExpectFinished(const std::wstring& message, const std::wstring& type) {
        EXPECT_TRUE(bed.ResultFiles().empty());
        EXPECT_FALSE(TesterServiceExists());
        const auto& set = s.PropertiesSet();
        // The nine properties set by the constructor must not show up in this list, only the
        // action's own two. ASSERT leaves this helper, not the calling test, and protects the two
        // indexed reads below.
        ASSERT_EQ(set.size(), 2u);
        EXPECT_EQ(set[0].first, L"DbTestResult");
        EXPECT_EQ(set[1].first, L"DbTestResultType");
        EXPECT_EQ(s.Get(L"DbTestResult"), message);
        EXPECT_EQ(s.Get(L"DbTestResultType"), type);
        for (const std::wstring& line : s.Logs()) {
            // The plain account password is not a part of its escaped form, because a backslash
            // comes between the "a" and the quote. A search for one would therefore miss the
            // other.
            for (const std::wstring& secret : {kAccountPassword, kAccountPasswordEscaped, kDbPassword}) {
                EXPECT_EQ(line.find(secret), std::wstring::npos) << kelh::Utf8(line);
            }
        }
    }
};

class TestDbConnection : public testing::Test {
protected:
    // The service manager outlives a test and the name is fixed, so a service left by an aborted
    // run would otherwise leak into the next one. For the same reason these tests cannot share a
    // service manager with a parallel run.
    void SetUp() override { DeleteTesterService(); }
    void TearDown() override { DeleteTesterService(); }
};

// The delay line makes the tester finish late: the nine logged values and the message can only be
// right if the action waits for the service before it reads the result file.
TEST_F(TestDbConnection, ASuccessFromTheButtonIsShownAndEverythingIsCleanedUp) {
    DbRun run(kOk + L"delay=1200\n");
    run.s.Set(L"DB_AUTH", L"sqlauth");
    run.s.Set(L"DbTestButton", L"TRUE");
    EXPECT_EQ(run.Call(), 0u);

    // These are the arguments after parsing, so the password is expected in its plain 7
    // characters. It shows that the escaping on the command line is undone exactly.
    const std::vector<std::wstring> utilityArgs = {run.utility, L"/username=" + kAccount,
                                                   L"/password=" + kAccountPassword, run.tester};
    EXPECT_EQ(run.bed.ReceivedAll(run.utility, L"arg"), utilityArgs);
    EXPECT_EQ(run.bed.ReceivedOne(run.utility, L"cwd"), run.bed.Folder());

    std::vector<std::wstring> serviceArgs = run.bed.ReceivedAll(run.tester, L"arg");
    ASSERT_EQ(serviceArgs.size(), 7u);
    // The file's name differs from run to run, so it is taken from the argument itself:
    // "--output-file=" has 14 characters. The comparison below then proves only that prefix; the
    // path is checked separately.
    const std::wstring output = serviceArgs[6].substr(14);
    const std::vector<std::wstring> expected = {
        kServiceName, L"--server=127.0.0.1\\KEL", L"--db-name=KEL", L"--auth-mode=sqlauth", L"--auth-username=sa",
        L"--auth-password=" + kDbPassword, L"--output-file=" + output};
    EXPECT_EQ(serviceArgs, expected);
    // A search backwards from position 0 can match only at the start, which makes this a test for
    // a prefix.
    EXPECT_EQ(output.rfind(run.bed.Folder() + L"\\kel", 0), 0u) << kelh::Utf8(output);
    EXPECT_EQ(output.find(L"\\\\"), std::wstring::npos);
    EXPECT_EQ(run.bed.ReceivedOne(run.tester, L"account"), kAccount);

    // The order is fixed, and names the tester did not write are logged too. The scenario gives
    // three of the nine a value.
    const std::vector<std::wstring> logs = {
        L"ConnectionSuccess=1", L"ConnectionErrorCode=", L"ConnectionErrorMessage=", L"DatabaseExists=1",
        L"AccessSuccess=1",     L"AccessErrorCode=",     L"AccessErrorMessage=",     L"MissingPermissions=",
        L"GeneralError="};
    EXPECT_EQ(run.s.Logs(), logs);
    run.ExpectFinished(L"[STR_DB_CONNECTION_OK]", L"Message");
}

// The user name and password properties are still set here, but an empty DB_AUTH keeps both out of
// the arguments. The count is five because the service's name comes first.
TEST_F(TestDbConnection, WithoutSqlServerAuthenticationFourArgumentsArePassed) {
    DbRun run;
    run.s.Set(L"DB_AUTH", L"");
    run.Call();
    std::vector<std::wstring> args = run.bed.ReceivedAll(run.tester, L"arg");
    ASSERT_EQ(args.size(), 5u);
    EXPECT_EQ(args[1], L"--server=127.0.0.1\\KEL");
    EXPECT_EQ(args[2], L"--db-name=KEL");
    EXPECT_EQ(args[3], L"--auth-mode=");
    EXPECT_EQ(args[4].rfind(L"--output-file=" + run.bed.Folder() + L"\\kel", 0), 0u);
    // Without the button a success has no message, yet both properties are still written, as empty
    // strings.
    run.ExpectFinished(L"", L"");
}

TEST_F(TestDbConnection, EachRowOfTheTableIsReachedByAScenario) {
    const std::wstring cannot = L"[STR_CANNOT_TEST_DB_CONNECTION]";
    // The first row's exit code is -1 as an unsigned number; the run still goes on to open the
    // service, and 1060 is what gets reported. In the second row 1066 means that the service has a
    // code of its own, so 5 is used. The two "no driver" rows swap their lines to show that order
    // in the file is irrelevant. Where several checks fail, a missing database comes before failed
    // access, and failed access before missing permissions. In the last row "0 " and "00" do not
    // count as "0".
    const struct {
        std::wstring tester, utility;
        bool button;
        std::wstring message, type;
    } cases[] = {
        {kOk, L"install=no\nexit=4294967295\n", true, cannot + L"\n" + SystemText(1060), L"Error"},
        {L"exit=1066\nspecific=5\n", L"", false, cannot + L"\n" + SystemText(5) + L"\n\n[STR_PROCEED]", L"Error"},
        {L"result=ConnectionSuccess=0\nresult=GeneralError=no driver\n", L"", true, cannot + L"\nno driver", L"Error"},
        {L"result=GeneralError=no driver\nresult=ConnectionSuccess=0\n", L"", false,
         cannot + L"\nno driver\n\n[STR_PROCEED]", L"Question"},
        {L"result=ConnectionSuccess=0\nresult=ConnectionErrorCode=18456\n"
         L"result=ConnectionErrorMessage=Login failed for user 'sa'.\n",
         L"", true, L"[STR_CANNOT_CONNECT_DB]\nLogin failed for user 'sa'.", L"Error"},
        {L"result=ConnectionSuccess=1\nresult=DatabaseExists=0\nresult=AccessSuccess=0\n", L"", false,
         L"[STR_DB_NOT_EXIST]", L"Error"},
        {L"result=AccessSuccess=0\nresult=AccessErrorMessage=denied\nresult=MissingPermissions=x\n", L"", true,
         L"[STR_CANNOT_ACCESS_DB]\ndenied", L"Error"},
        {L"result=MissingPermissions=db_ddladmin\n", L"", false, L"[STR_ADD_DB_PERMISSIONS]\ndb_ddladmin", L"Error"},
        // Nothing written (and 1066 with code 0): the file is evaluated, all values "".
        {L"write=no\nexit=1066\nspecific=0\n", L"", true, L"[STR_DB_CONNECTION_OK]", L"Message"},
        {L"result=ConnectionSuccess=0 \nresult=DatabaseExists=00\n", L"", false, L"", L""},
    };
    for (const auto& c : cases) {
        DbRun run(c.tester, c.utility);
        // "false" gives the same result as leaving the property unset, and "true" the same as the
        // "TRUE" of the first test.
        run.s.Set(L"DbTestButton", c.button ? L"true" : L"false");
        EXPECT_EQ(run.Call(), 0u);
        run.ExpectFinished(c.message, c.type);
    }
}

TEST_F(TestDbConnection, AServiceErrorIsLoggedWithTheStartAndTheSqlPasswordMasked) {
    DbRun run(L"exit=1066\nspecific=5\n");
    // The mixed case still selects the user name and password arguments, and the value is passed
    // on as written.
    run.s.Set(L"DB_AUTH", L"SQLAuth");
    run.Call();
    std::vector<std::wstring> args = run.bed.ReceivedAll(run.tester, L"arg");
    ASSERT_EQ(args.size(), 7u);
    std::vector<std::wstring> logs = run.s.Logs();
    ASSERT_EQ(logs.size(), 1u);
    // Here the mask has one star for each of the password's 12 plain characters, as the logged
    // line does not escape it. The number at the end is the service's own code 5, not the 1066
    // that announces it.
    EXPECT_EQ(logs[0], L"\"" + std::wstring(kServiceName) + L"\" --server=127.0.0.1\\KEL --db-name=KEL " +
                           L"--auth-mode=SQLAuth --auth-username=sa --auth-password=" +
                           std::wstring(kDbPassword.size(), L'*') + L" " + args[6] + L" returned 5");
    run.ExpectFinished(L"[STR_CANNOT_TEST_DB_CONNECTION]\n" + SystemText(5) + L"\n\n[STR_PROCEED]", L"Error");
}

TEST_F(TestDbConnection, ALongTesterTextIsCutToTheMessage) {
    DbRun run(L"result=GeneralError=" + std::wstring(1500, L'g') + L"\n");
    run.s.Set(L"DbTestButton", L"true");
    run.Call();
    std::wstring message = run.s.Get(L"DbTestResult");
    // The first line takes 32 characters with its line break, which leaves room for 991 of the
    // 1,500 letters.
    EXPECT_EQ(message.size(), 1023u);
    EXPECT_EQ(message, L"[STR_CANNOT_TEST_DB_CONNECTION]\n" + std::wstring(1023 - 32, L'g'));
    run.ExpectFinished(message, L"Error");
}

// The scenario does not say install=no, so the service exists although the utility reports
// failure. The action must not start it, must still remove it, and reads the exit code 3 as a
// system error for the message.
TEST_F(TestDbConnection, AFailingUtilityIsLoggedMaskedAndItsHalfInstalledServiceRemoved) {
    DbRun run(kOk, L"exit=3\n");
    run.s.Set(L"DbTestButton", L"true");
    run.Call();
    EXPECT_EQ(run.s.Logs(), std::vector<std::wstring>{run.UtilityLine() + L" returned 3"});
    EXPECT_TRUE(run.bed.Received(run.tester).empty());
    run.ExpectFinished(L"[STR_CANNOT_TEST_DB_CONNECTION]\n" + SystemText(3), L"Error");
}

TEST_F(TestDbConnection, ALeftOverServiceIsRemovedBeforeTheUtilityRuns) {
    DbRun run;
    ASSERT_TRUE(CreateTesterService(run.tester));
    run.s.Set(L"DbTestButton", L"true");
    run.Call();
    // The utility would record a create-error here if the old service still held the name when it
    // ran.
    EXPECT_EQ(run.bed.ReceivedAll(run.utility, L"create-error"), std::vector<std::wstring>{});
    run.ExpectFinished(L"[STR_DB_CONNECTION_OK]", L"Message");
}

// The utility reports success but installs nothing, so the fault only shows when the service is
// opened: 1060 is the system's code for a service that does not exist.
TEST_F(TestDbConnection, AServiceThatWasNotInstalledCannotBeOpened) {
    DbRun run(kOk, L"install=no\n");
    run.Call();
    EXPECT_EQ(run.s.Logs(), std::vector<std::wstring>{L"OpenService " + std::wstring(kServiceName) + L" error 1060"});
    run.ExpectFinished(L"[STR_CANNOT_TEST_DB_CONNECTION]\n" + SystemText(1060) + L"\n\n[STR_PROCEED]", L"Error");
}

TEST_F(TestDbConnection, AMissingTesterCannotBeStartedAndItsServiceIsRemoved) {
    DbRun run;
    std::wstring missing = run.bed.Folder() + L"\\missing tester.exe";
    run.s.Set(L"AI_ZARVO.KEL.CONNTEST.EXE", missing);
    run.Call();
    std::vector<std::wstring> logs = run.s.Logs();
    ASSERT_EQ(logs.size(), 1u);
    const std::wstring start = L"StartService " + std::wstring(kServiceName) + L" error ";
    ASSERT_EQ(logs[0].rfind(start, 0), 0u) << kelh::Utf8(logs[0]);
    // The code is read back from the log rather than fixed here, and the message must then carry
    // the text of that same code. The parse yields 0 when no digits follow, which the next check
    // rejects.
    DWORD error = wcstoul(logs[0].c_str() + start.size(), nullptr, 10);
    EXPECT_NE(error, 0u);
    run.ExpectFinished(L"[STR_CANNOT_TEST_DB_CONNECTION]\n" + SystemText(error) + L"\n\n[STR_PROCEED]", L"Error");
}

TEST_F(TestDbConnection, AMissingUtilityIsACannotTestWithThePasswordMasked) {
    DbRun run;
    // The member is changed along with the property because UtilityLine builds the expected log
    // line from it.
    run.utility = run.bed.Folder() + L"\\no utility.exe";
    run.s.Set(L"INSTALL_UTIL", run.utility);
    run.Call();
    EXPECT_EQ(run.s.Logs(), std::vector<std::wstring>{L"CreateProcess " + run.UtilityLine() + L" error 2"});
    run.ExpectFinished(L"[STR_CANNOT_TEST_DB_CONNECTION]\n" + SystemText(2) + L"\n\n[STR_PROCEED]", L"Error");
}

TEST_F(TestDbConnection, AUtilityOrTesterNotNamedByAFullPathIsNeverStarted) {
    // A planted utility in the current folder: it would receive the account's password.
    TempFolder here;
    ASSERT_TRUE(CopyFileW(BinPath(L"kel_install_util.exe").c_str(), (here / L"kelutil.exe").c_str(), FALSE));
    // Declared after the folder, so it is destroyed before the folder it points to.
    CurrentFolder current(here.Path());
    const struct {
        const wchar_t* property;
        std::wstring value;
    } cases[] = {
        {L"INSTALL_UTIL", L"kelutil.exe"},
        {L"INSTALL_UTIL", L".\\kelutil.exe"},
        {L"AI_ZARVO.KEL.CONNTEST.EXE", L"kel_db_tester.exe"},
        {L"AI_ZARVO.KEL.CONNTEST.EXE", L"bin\\kel_db_tester.exe"},
    };
    for (const auto& c : cases) {
        DbRun run;
        run.s.Set(c.property, c.value);
        EXPECT_EQ(run.Call(), 0u);
        EXPECT_EQ(run.s.Logs(), std::vector<std::wstring>{std::wstring(c.property) + L" '" + c.value +
                                                          L"' refused: not a full path"});
        EXPECT_FALSE(FileExists(here / L"kelutil.exe.received")) << kelh::Utf8(c.value);
        // This holds for the rows with a bad tester path too: both paths are checked before the
        // utility is started, so the account's password goes nowhere.
        EXPECT_TRUE(run.bed.Received(run.utility).empty()) << kelh::Utf8(c.value);
        run.ExpectFinished(L"[STR_CANNOT_TEST_DB_CONNECTION]\n" + SystemText(ERROR_BAD_PATHNAME) + L"\n\n[STR_PROCEED]",
                           L"Error");
    }
}

TEST_F(TestDbConnection, AUtilityLineThatDoesNotFitIsNotRunAndInstallsNoService) {
    // Escaped in its quotes each of these takes 518 of the line's 1,040.
    DbRun run;
    // Both values together need 1,036 characters, and the four that remain cannot hold the rest of
    // the line, however short the bed's folder is.
    run.s.Set(L"KEL_USER", std::wstring(259, L'"'));
    run.s.Set(L"KEL_PASSWORD", std::wstring(259, L'"'));
    run.s.Set(L"DbTestButton", L"true");
    EXPECT_EQ(run.Call(), 0u);
    EXPECT_TRUE(run.bed.Received(run.utility).empty());
    EXPECT_TRUE(run.bed.Received(run.tester).empty());
    std::vector<std::wstring> starts;
    for (const std::wstring& line : run.s.Logs())
        if (line.rfind(L"CreateProcess ", 0) == 0) starts.push_back(line);
    ASSERT_EQ(starts.size(), 1u);
    EXPECT_EQ(starts[0].rfind(L"CreateProcess \"" + run.utility + L"\" /username=\"", 0), 0u) << kelh::Utf8(starts[0]);
    EXPECT_EQ(starts[0].substr(starts[0].size() - 10), L" error 206");
    // ExpectFinished looks for the usual passwords, not for this one, so its mask is checked here:
    // three escaped quotes in a row behind /password= would be the password itself.
    EXPECT_EQ(starts[0].find(L"\\\"\\\"\\\"", starts[0].find(L"/password=")), std::wstring::npos);
    run.ExpectFinished(L"[STR_CANNOT_TEST_DB_CONNECTION]\n" + SystemText(206), L"Error");
}

TEST_F(TestDbConnection, AResultFilePathTooLongForItsArgumentFailsAndLeavesNothingBehind) {
    // In a folder of 240 characters the result file's path is longer than
    // the 245 that fit behind "--output-file=" in the argument's 260.
    DbRun run;
    // With a bed folder of 60 characters, for example, 179 letters are added: 60 + 1 + 179 = 240.
    // That is still short enough for the folder and a temporary file in it to be created, so the
    // failure comes from the argument and not from an earlier step.
    const std::wstring folder = run.bed.Folder() + L"\\" + std::wstring(240 - run.bed.Folder().size() - 1, L'f');
    ASSERT_TRUE(CreateDirectoryW(folder.c_str(), nullptr));
    run.s.Set(L"KelInst_DIR", folder);
    run.s.Set(L"DbTestButton", L"true");
    EXPECT_EQ(run.Call(), 0u);
    // The log names StartService, but the length is found out before anything is installed.
    EXPECT_TRUE(run.bed.Received(run.utility).empty());
    EXPECT_TRUE(run.bed.Received(run.tester).empty());
    const std::wstring refused = L"StartService " + std::wstring(kServiceName) + L" error 206";
    EXPECT_NE(std::find(run.s.Logs().begin(), run.s.Logs().end(), refused), run.s.Logs().end());
    WIN32_FIND_DATAW found;
    HANDLE find = FindFirstFileW((folder + L"\\*").c_str(), &found);
    ASSERT_NE(find, INVALID_HANDLE_VALUE);
    std::vector<std::wstring> left;
    do {
        // The entries "." and ".." are folders and are skipped here. They also make the first find
        // succeed when no file is left.
        if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) left.push_back(found.cFileName);
    } while (FindNextFileW(find, &found));
    FindClose(find);
    EXPECT_EQ(left, std::vector<std::wstring>{});
    run.ExpectFinished(L"[STR_CANNOT_TEST_DB_CONNECTION]\n" + SystemText(206), L"Error");
}

TEST_F(TestDbConnection, AMissingFolderStopsBeforeTheServiceManager) {
    DbRun run;
    std::wstring missing = run.bed.Folder() + L"\\missing";
    run.s.Set(L"KelInst_DIR", missing + L"/");
    // A service of the tester's name stays untouched: the test stops first.
    ASSERT_TRUE(CreateTesterService(run.tester));
    run.Call();
    // The failed security query does not end the run; the failed temporary file does, and its 267
    // is the code in the message. The slash at the end of the property is gone from both paths.
    const std::vector<std::wstring> logs = {L"GetNamedSecurityInfo " + missing + L" error 2",
                                            L"GetTempFileName " + missing + L" error 267"};
    EXPECT_EQ(run.s.Logs(), logs);
    EXPECT_TRUE(TesterServiceExists());
    EXPECT_TRUE(run.bed.Received(run.utility).empty());
    // ExpectFinished demands that no such service exists, so the one made above has to go first.
    DeleteTesterService();
    run.ExpectFinished(L"[STR_CANNOT_TEST_DB_CONNECTION]\n" + SystemText(267) + L"\n\n[STR_PROCEED]", L"Error");
}

TEST_F(TestDbConnection, LeavesNoHandleBehind) {
    // Built outside the lambda, so that handles of the bed and the session are not counted against
    // the action.
    DbRun run;
    EXPECT_EQ(KernelHandlesLeftBy([&] { run.Call(); }, 3), 0);
}

}  // namespace
