// The service primitives and the monitor, web and plain service actions
// against Wine's real service manager, with the service fixture running.
#include <functional>

#include "service_helpers.h"
#include "services/service_primitives.h"
#include "services/service_wait.h"

using namespace kelt;

namespace {

// An open handle of the test's service with the given rights.
struct OpenedService {
    SC_HANDLE manager = nullptr, service = nullptr;
    OpenedService(const TestService& t, DWORD rights) {
        manager = OpenSCManagerW(nullptr, nullptr, SC_MANAGER_CONNECT);
        service = manager ? OpenServiceW(manager, t.Name().c_str(), rights) : nullptr;
    }
    ~OpenedService() {
        if (service) CloseServiceHandle(service);
        if (manager) CloseServiceHandle(manager);
    }
};

// The failure actions the service manager keeps for a service: the reset
// period and each action's type and delay, or the error of the query.
struct Recovery {
    DWORD error = 0, reset = 0;
    std::vector<std::pair<SC_ACTION_TYPE, DWORD>> actions;
    bool operator==(const Recovery& o) const { return error == o.error && reset == o.reset && actions == o.actions; }
};

void PrintTo(const Recovery& r, std::ostream* out) {
    *out << "error " << r.error << ", reset " << r.reset << ", actions";
    for (const auto& a : r.actions) *out << " " << a.first << "/" << a.second;
}

Recovery RecoveryOf(const TestService& t) {
    OpenedService opened(t, SERVICE_QUERY_CONFIG);
    if (!opened.service) return {GetLastError()};
    DWORD needed = 0;
    if (!QueryServiceConfig2W(opened.service, SERVICE_CONFIG_FAILURE_ACTIONS, nullptr, 0, &needed) &&
        GetLastError() != ERROR_INSUFFICIENT_BUFFER) {
        return {GetLastError()};
    }
    std::vector<BYTE> buffer(needed);
    if (!QueryServiceConfig2W(opened.service, SERVICE_CONFIG_FAILURE_ACTIONS, buffer.data(), needed, &needed)) {
        return {GetLastError()};
    }
    const auto* kept = reinterpret_cast<const SERVICE_FAILURE_ACTIONSW*>(buffer.data());
    Recovery r;
    r.reset = kept->dwResetPeriod;
    for (DWORD k = 0; k < kept->cActions; ++k) r.actions.emplace_back(kept->lpsaActions[k].Type, kept->lpsaActions[k].Delay);
    return r;
}

// What an installed service keeps: on Windows the three restarts after a
// second each, reset after an hour. Wine stores no failure actions: its
// ChangeServiceConfig2W succeeds, its QueryServiceConfig2W fails with 124.
Recovery ExpectedRecovery() {
    if (OnWine()) return {ERROR_INVALID_LEVEL};
    return {0, 3600, {{SC_ACTION_RESTART, 1000}, {SC_ACTION_RESTART, 1000}, {SC_ACTION_RESTART, 1000}}};
}

// Installs the service fixture under t's name with CreateSvc.
void Install(Session& s, const TestService& t, const std::wstring& scenario) {
    std::wstring command = ServiceCommand(scenario);
    DWORD r = 1;
    s.Capture([&] {
        r = kel::CreateSvc(t.U().c_str(), reinterpret_cast<const char16_t*>(command.c_str()), s.Handle());
    });
    ASSERT_EQ(r, 0u);
    s.ClearMessages();
}

bool IsImpersonating() {
    HANDLE token = nullptr;
    if (!OpenThreadToken(GetCurrentThread(), TOKEN_QUERY, TRUE, &token)) return false;
    CloseHandle(token);
    return true;
}

TEST(CreateSvc, InstallsAnAutomaticOwnProcessServiceOfTheSystemAccount) {
    TempFolder folder;
    TestService t(L"Create");
    Session s;
    std::wstring scenario = WriteScenario(folder, L"svc.txt", "");
    Install(s, t, scenario);
    TestService::Readback c = t.Config();
    EXPECT_EQ(c.dwServiceType, static_cast<DWORD>(SERVICE_WIN32_OWN_PROCESS));
    EXPECT_EQ(c.dwStartType, static_cast<DWORD>(SERVICE_AUTO_START));
    EXPECT_EQ(c.dwErrorControl, static_cast<DWORD>(SERVICE_ERROR_NORMAL));
    EXPECT_EQ(c.binaryPath, ServiceCommand(scenario));
    EXPECT_EQ(c.account, L"LocalSystem");
    EXPECT_EQ(c.displayName, t.Name());
    EXPECT_EQ(t.State(), static_cast<DWORD>(SERVICE_STOPPED));
}

TEST(CreateSvc, ReplacesARunningServiceOfTheSameName) {
    TempFolder folder;
    TestService t(L"Replace");
    Session s;
    std::wstring first = WriteScenario(folder, L"first.txt", "");
    Install(s, t, first);
    ASSERT_TRUE(t.StartAndWait());
    DWORD oldProcess = RecordedProcessId(first);
    ASSERT_NE(oldProcess, 0u);

    std::wstring second = WriteScenario(folder, L"second.txt", "");
    std::wstring command = ServiceCommand(second);
    DWORD r = 1;
    s.Capture([&] {
        r = kel::CreateSvc(t.U().c_str(), reinterpret_cast<const char16_t*>(command.c_str()), s.Handle());
    });
    EXPECT_EQ(r, 0u);
    std::vector<std::wstring> expected = {L"Service '" + t.Name() + L"' exists",
                                          L"Service '" + t.Name() + L"' deleted"};
    EXPECT_EQ(s.Logs(), expected);
    EXPECT_EQ(t.Config().binaryPath, command);
    EXPECT_NE(RecordOf(first).find("stopped"), std::string::npos);
    EXPECT_FALSE(ProcessAlive(oldProcess));
}

TEST(RemoveExistingSvc, AnAbsentNameDoesNothingAndLogsNothing) {
    TestService t(L"Absent");
    Session s;
    SC_HANDLE manager = OpenSCManagerW(nullptr, nullptr, SC_MANAGER_CONNECT);
    ASSERT_NE(manager, nullptr);
    s.Capture([&] { kel::RemoveExistingSvc(manager, t.U().c_str(), s.Handle()); });
    CloseServiceHandle(manager);
    EXPECT_TRUE(s.Messages().empty());
}

TEST(RecoverySettings, RestartThreeTimesAfterOneSecondResetAfterAnHour) {
    SERVICE_FAILURE_ACTIONSW settings = {};
    SC_ACTION actions[kel::kRecoveryActionCount] = {};
    kel::BuildRecoverySettings(&settings, actions);
    EXPECT_EQ(settings.dwResetPeriod, 3600u);
    EXPECT_EQ(settings.lpRebootMsg, nullptr);
    EXPECT_EQ(settings.lpCommand, nullptr);
    ASSERT_EQ(settings.cActions, 3u);
    ASSERT_EQ(settings.lpsaActions, actions);
    for (const SC_ACTION& a : actions) {
        EXPECT_EQ(a.Type, SC_ACTION_RESTART);
        EXPECT_EQ(a.Delay, 1000u);
    }
}

TEST(Primitives, StartAndStopWaitForTheStateAndRepeatsAreSuccess) {
    TempFolder folder;
    TestService t(L"StartStop");
    Session s;
    std::wstring scenario = WriteScenario(folder, L"svc.txt", "start_delay_ms=400\nstop_delay_ms=400\n");
    Install(s, t, scenario);
    {
        OpenedService h(t, kel::kStartRights);
        ASSERT_NE(h.service, nullptr);
        EXPECT_EQ(kel::StartSvc(h.service), 0u);
        EXPECT_EQ(t.State(), static_cast<DWORD>(SERVICE_RUNNING));
        EXPECT_EQ(kel::StartSvc(h.service), 0u);  // 1056 counts as success
        // Without the rights to stop, the stop request fails with its error.
        EXPECT_EQ(kel::StopSvc(h.service), static_cast<DWORD>(ERROR_ACCESS_DENIED));
    }
    {
        OpenedService h(t, kel::kStopRights);
        EXPECT_EQ(kel::StopSvc(h.service), 0u);
        EXPECT_EQ(t.State(), static_cast<DWORD>(SERVICE_STOPPED));
        EXPECT_EQ(kel::StopSvc(h.service), 0u);  // 1062 counts as success
    }
    EXPECT_NE(RecordOf(scenario).find("running\nstop\nstopped\n"), std::string::npos);
}

TEST(StopSvcProcess, WaitsForAProcessThatOutlivesItsStopReport) {
    TempFolder folder;
    TestService t(L"Linger");
    Session s;
    std::wstring scenario = WriteScenario(folder, L"svc.txt", "linger_ms=1500\n");
    Install(s, t, scenario);
    ASSERT_TRUE(t.StartAndWait());
    DWORD pid = RecordedProcessId(scenario);
    ASSERT_TRUE(ProcessAlive(pid));
    OpenedService h(t, kel::kStopRights);
    DWORD r = 1;
    s.Capture([&] { r = kel::StopSvcProcess(h.service, s.Handle()); });
    EXPECT_EQ(r, 0u);
    EXPECT_FALSE(ProcessAlive(pid));
    EXPECT_TRUE(s.Logs().empty());
    EXPECT_FALSE(IsImpersonating());
}

TEST(StopSvcProcess, AProcessThatOutlivesTenSecondsIsLoggedAndTheResultStays) {
    TempFolder folder;
    TestService t(L"Outlive");
    Session s;
    std::wstring scenario = WriteScenario(folder, L"svc.txt", "linger_ms=13000\n");
    Install(s, t, scenario);
    ASSERT_TRUE(t.StartAndWait());
    DWORD pid = RecordedProcessId(scenario);
    OpenedService h(t, kel::kStopRights);
    DWORD r = 1;
    s.Capture([&] { r = kel::StopSvcProcess(h.service, s.Handle()); });
    EXPECT_EQ(r, 0u);
    std::vector<std::wstring> expected = {L"WaitForSingleObject return 258"};
    EXPECT_EQ(s.Logs(), expected);
    EXPECT_TRUE(ProcessAlive(pid));
}

TEST(StopSvcProcess, LeavesAnImpersonatingThreadImpersonating) {
    TempFolder folder;
    TestService t(L"Impersonate");
    Session s;
    std::wstring scenario = WriteScenario(folder, L"svc.txt", "");
    Install(s, t, scenario);
    ASSERT_TRUE(t.StartAndWait());
    ASSERT_TRUE(ImpersonateSelf(SecurityImpersonation));
    OpenedService h(t, kel::kStopRights);
    DWORD r = 1;
    s.Capture([&] { r = kel::StopSvcProcess(h.service, s.Handle()); });
    EXPECT_TRUE(IsImpersonating());
    RevertToSelf();
    EXPECT_EQ(r, 0u);
    EXPECT_TRUE(s.Logs().empty());
}

TEST(StopSvcProcess, AStoppedServiceTakesNoProcessStep) {
    TempFolder folder;
    TestService t(L"Stopped");
    Session s;
    Install(s, t, WriteScenario(folder, L"svc.txt", ""));
    OpenedService h(t, kel::kStopRights);
    DWORD r = 1;
    ASSERT_TRUE(ImpersonateSelf(SecurityImpersonation));
    s.Capture([&] { r = kel::StopSvcProcess(h.service, s.Handle()); });
    // Had it taken the token steps, its undo would not have reverted this
    // impersonation either; what shows is that nothing was logged or waited.
    EXPECT_TRUE(IsImpersonating());
    RevertToSelf();
    EXPECT_EQ(r, 0u);
    EXPECT_TRUE(s.Messages().empty());
}

TEST(InstallMonitorService, CreatesTheServiceAndReplacesItOnASecondRun) {
    TempFolder folder;
    TestService t(L"Monitor");
    std::wstring command = ServiceCommand(WriteScenario(folder, L"svc.txt", ""));
    Session s;
    s.SetData(t.Name() + L"|" + command + L"|ignored third field");
    EXPECT_EQ(s.Call("kelInstallMonitorServiceMsi"), 0u);
    EXPECT_TRUE(s.Logs().empty());
    TestService::Readback c = t.Config();
    EXPECT_EQ(c.dwStartType, static_cast<DWORD>(SERVICE_AUTO_START));
    EXPECT_EQ(c.account, L"LocalSystem");
    EXPECT_EQ(c.binaryPath, command);
    EXPECT_EQ(RecoveryOf(t), ExpectedRecovery());

    ASSERT_TRUE(t.StartAndWait());
    s.ClearMessages();
    EXPECT_EQ(s.Call("kelInstallMonitorServiceMsi"), 0u);
    std::vector<std::wstring> expected = {L"Service '" + t.Name() + L"' exists",
                                          L"Service '" + t.Name() + L"' deleted"};
    EXPECT_EQ(s.Logs(), expected);
    EXPECT_EQ(t.State(), static_cast<DWORD>(SERVICE_STOPPED));
}

TEST(InstallMonitorService, OneFieldIsRefusedAndCreatesNothing) {
    TestService t(L"MonitorBad");
    Session s;
    s.SetData(t.Name());
    EXPECT_EQ(s.Call("kelInstallMonitorServiceMsi"), 87u);
    std::vector<std::wstring> expected = {L"ParseParameters failed in kelInstallMonitorServiceMsi"};
    EXPECT_EQ(s.Logs(), expected);
    EXPECT_FALSE(t.Exists());
}

TEST(InstallWebService, RegistersThenSetsAutomaticStart) {
    TempFolder folder;
    TestService t(L"Web");
    std::wstring service = ServiceCommand(WriteScenario(folder, L"svc.txt", ""));
    std::wstring reg = WriteScenario(folder, L"reg.txt",
                                     "service=" + kelh::Utf8(t.Name()) + "|" + kelh::Utf8(service) + "\nexit=0\n");
    Session s;
    std::wstring command = Quoted(BinPath(L"kel_web_register.exe")) + L" " + Quoted(reg);
    s.SetData(t.Name() + L"|" + command);
    EXPECT_EQ(s.Call("kelInstallWebServiceMsi"), 0u);
    EXPECT_TRUE(s.Logs().empty());
    EXPECT_EQ(RecordOf(reg), "line=" + kelh::Utf8(command) + "\nregistered " + kelh::Utf8(t.Name()) + "\n");
    EXPECT_EQ(t.StartType(), static_cast<DWORD>(SERVICE_AUTO_START));
    EXPECT_EQ(RecoveryOf(t), ExpectedRecovery());
}

TEST(InstallWebService, FailuresOfTheProgramAndOfTheService) {
    TempFolder folder;
    TestService t(L"WebFail");
    std::wstring service = ServiceCommand(WriteScenario(folder, L"svc.txt", ""));
    std::wstring program = Quoted(BinPath(L"kel_web_register.exe"));
    std::wstring failing = program + L" " + Quoted(WriteScenario(folder, L"fail.txt", "exit=5\n"));
    std::wstring silent = program + L" " + Quoted(WriteScenario(folder, L"none.txt", "exit=0\n"));
    std::wstring missing = Quoted(folder / L"missing.exe");
    struct Case {
        std::wstring command;
        UINT result;
        std::wstring log;
    } cases[] = {
        {failing, 5, failing + L" returned 5"},
        {silent, 1060, L"OpenService '" + t.Name() + L"' error 1060"},
        {missing, 2, L"CreateProcess " + missing + L" error 2"},
    };
    for (const Case& c : cases) {
        {
            Session install;
            install.SetData(t.Name() + L"|" + service);
            ASSERT_EQ(install.Call("kelInstallMonitorServiceMsi"), 0u);
        }
        // One session at a time: the installer has one message handler.
        Session s;
        s.SetData(t.Name() + L"|" + c.command);
        EXPECT_EQ(s.Call("kelInstallWebServiceMsi"), c.result) << kelh::Utf8(c.log);
        std::vector<std::wstring> expected = {L"Service '" + t.Name() + L"' exists",
                                              L"Service '" + t.Name() + L"' deleted", c.log};
        EXPECT_EQ(s.Logs(), expected);
        // The old service was removed before the program ran.
        EXPECT_FALSE(t.Exists());
    }
    Session s;
    s.SetData(t.Name());
    EXPECT_EQ(s.Call("kelInstallWebServiceMsi"), 87u);
    EXPECT_EQ(s.Logs(), std::vector<std::wstring>{L"ParseParameters failed in kelInstallWebServiceMsi"});
}

TEST(PasswordArguments, TheLogShowsNoValueWhileTheProgramGetsItsLineAsGiven) {
    TempFolder folder;
    TestService t(L"Pw");
    std::wstring scenario = WriteScenario(folder, L"reg.txt", "exit=5\n");
    // A program that notes its command line and ends with 5, and one that does not exist.
    std::wstring program = Quoted(BinPath(L"kel_web_register.exe")) + L" " + Quoted(scenario);
    std::wstring missing = Quoted(folder / L"missing.exe");
    const struct {
        std::wstring args, shown;
    } forms[] = {
        {L" /password=\"Se cret1\" /q", L" /password=\"********\" /q"},
        {L" -password Secret2 -user admin", L" -password ******* -user admin"},
        {L" --db-password=Secret3", L" --db-password=*******"},
        {L" /DbPassword:\"a\\\"b c\\\\\" SERVICE_PASSWORD=Secret4", L" /DbPassword:\"********\" SERVICE_PASSWORD=*******"},
    };
    const std::wstring dir = folder.Path() + L"\\";
    const struct {
        const char* action;
        std::function<std::wstring(const std::wstring&)> data;
    } actions[] = {
        {"kelInstallServiceMsi",
         [&](const std::wstring& command) {
             return t.Name() + L"|" + command + L"|" + dir + L"|Installing|Downloading|Preparing|[1]|b|KB|MB|GB|" + dir;
         }},
        {"kelInstallWebServiceMsi", [&](const std::wstring& command) { return t.Name() + L"|" + command; }},
        {"kelStartWithoutConsoleMsi", [](const std::wstring& command) { return command; }},
    };
    for (const auto& action : actions) {
        for (const auto& form : forms) {
            DeleteFileW((scenario + L".record").c_str());
            {
                Session s;
                s.SetData(action.data(program + form.args));
                EXPECT_EQ(s.Call(action.action), 5u) << action.action;
                EXPECT_EQ(RecordOf(scenario), "line=" + kelh::Utf8(program + form.args) + "\n") << action.action;
                EXPECT_EQ(s.Logs(), std::vector<std::wstring>{program + form.shown + L" returned 5"}) << action.action;
            }
            Session s;
            s.SetData(action.data(missing + form.args));
            EXPECT_EQ(s.Call(action.action), 2u) << action.action;
            EXPECT_EQ(s.Logs(), std::vector<std::wstring>{L"CreateProcess " + missing + form.shown + L" error 2"})
                << action.action;
        }
    }
}

TEST(ServiceByName, StartStopAndUninstall) {
    TempFolder folder;
    TestService t(L"ByName");
    std::wstring scenario = WriteScenario(folder, L"svc.txt", "linger_ms=1000\n");
    Session s;
    s.SetData(t.Name() + L"|" + ServiceCommand(scenario));
    ASSERT_EQ(s.Call("kelInstallMonitorServiceMsi"), 0u);

    s.SetData(t.Name());
    // Stopping a stopped service: 0 and not a word.
    s.ClearMessages();
    EXPECT_EQ(s.Call("kelStopServiceMsi"), 0u);
    EXPECT_TRUE(s.Messages().empty());

    EXPECT_EQ(s.Call("kelStartServiceMsi"), 0u);
    EXPECT_EQ(t.State(), static_cast<DWORD>(SERVICE_RUNNING));
    EXPECT_EQ(s.Call("kelStartServiceMsi"), 0u);
    DWORD pid = RecordedProcessId(scenario);

    EXPECT_EQ(s.Call("kelStopServiceMsi"), 0u);
    EXPECT_EQ(t.State(), static_cast<DWORD>(SERVICE_STOPPED));
    EXPECT_FALSE(ProcessAlive(pid));
    EXPECT_TRUE(s.Logs().empty());

    EXPECT_EQ(s.Call("kelUninstallServiceMsi"), 0u);
    EXPECT_FALSE(t.Exists());
    EXPECT_TRUE(s.Logs().empty());
}

TEST(ServiceByName, AServiceThatFailsAtStartIsReportedWithTheStartError) {
    TempFolder folder;
    TestService t(L"FailStart");
    std::wstring scenario = WriteScenario(folder, L"svc.txt", "fail_start=1\nexit_code=1066\n");
    Session s;
    s.SetData(t.Name() + L"|" + ServiceCommand(scenario));
    ASSERT_EQ(s.Call("kelInstallMonitorServiceMsi"), 0u);
    s.SetData(t.Name());
    s.ClearMessages();
    // Wine's StartServiceW itself fails (1053) when the service stops before
    // it runs; Windows answers success, and the wait for RUNNING runs its
    // minute out (1460).
    UINT r = s.Call("kelStartServiceMsi");
    EXPECT_EQ(r, static_cast<UINT>(OnWine() ? ERROR_SERVICE_REQUEST_TIMEOUT : ERROR_TIMEOUT));
    EXPECT_EQ(s.Logs(), std::vector<std::wstring>{L"StartSvc '" + t.Name() + L"' error " + std::to_wstring(r)});
    EXPECT_NE(RecordOf(scenario).find("failed"), std::string::npos);
    EXPECT_EQ(t.State(), static_cast<DWORD>(SERVICE_STOPPED));
}

TEST(ServiceByName, UninstallOfARunningServiceMarksItForDeletion) {
    TempFolder folder;
    TestService t(L"Marked");
    Session s;
    s.SetData(t.Name() + L"|" + ServiceCommand(WriteScenario(folder, L"svc.txt", "")));
    ASSERT_EQ(s.Call("kelInstallMonitorServiceMsi"), 0u);
    ASSERT_TRUE(t.StartAndWait());
    s.SetData(t.Name());
    EXPECT_EQ(s.Call("kelUninstallServiceMsi"), 0u);
    EXPECT_EQ(t.State(), static_cast<DWORD>(SERVICE_RUNNING));
    // A second delete of the marked service fails with the system's error.
    s.ClearMessages();
    EXPECT_EQ(s.Call("kelUninstallServiceMsi"), static_cast<UINT>(ERROR_SERVICE_MARKED_FOR_DELETE));
    EXPECT_EQ(s.Logs(), std::vector<std::wstring>{L"DeleteService '" + t.Name() + L"' error 1072"});
}

TEST(ServiceByName, AMissingServiceFailsWith1060AndTheWholeTextIsTheName) {
    for (const char* action : {"kelUninstallServiceMsi", "kelStartServiceMsi", "kelStopServiceMsi"}) {
        Session s;
        s.SetData(L"KelNoSuch|Service");
        EXPECT_EQ(s.Call(action), 1060u) << action;
        EXPECT_EQ(s.Logs(), std::vector<std::wstring>{L"OpenService 'KelNoSuch|Service' error 1060"}) << action;
    }
}

TEST(ServiceActions, LeaveNoHandleOpen) {
    TempFolder folder;
    TestService t(L"Handles");
    std::wstring data = t.Name() + L"|" + ServiceCommand(WriteScenario(folder, L"svc.txt", ""));
    Session s;
    long left = KernelHandlesLeftBy([&] {
        s.SetData(data);
        s.Call("kelInstallMonitorServiceMsi");
        s.SetData(t.Name());
        s.Call("kelStartServiceMsi");
        s.Call("kelStopServiceMsi");
        s.Call("kelUninstallServiceMsi");
        s.Call("kelStopServiceMsi");
    }, 3);
    EXPECT_LE(left, 0);
    int records = InstallerHandlesLeftBy([&](Session& busy) {
        busy.SetData(t.Name());
        busy.Call("kelStopServiceMsi");
        busy.SetData(L"one field");
        busy.Call("kelInstallWebServiceMsi");
    });
    EXPECT_EQ(records, 0);
}

// A program in a folder path with blanks, and a planted program at each
// blank before it ("<own>\My.exe", "<own>\My App\sub.exe"), each of which
// notes in "<program>.received" that it ran.
struct PlantedPath {
    TempFolder own;
    std::wstring folder = own / L"My App\\sub dir";

    PlantedPath() {
        CreateDirectoryW((own / L"My App").c_str(), nullptr);
        CreateDirectoryW(folder.c_str(), nullptr);
        for (const std::wstring& plant : Plants()) CopyFileW(BinPath(L"kel_mail_tester.exe").c_str(), plant.c_str(), FALSE);
    }
    std::vector<std::wstring> Plants() const { return {own / L"My.exe", own / L"My App\\sub.exe"}; }
    bool APlantRan() const {
        for (const std::wstring& plant : Plants())
            if (FileExists(plant + L".received")) return true;
        return false;
    }
    // The real program: a copy of fixture named name in the folder with blanks.
    std::wstring Real(const std::wstring& fixture, const std::wstring& name) const {
        std::wstring path = folder + L"\\" + name;
        CopyFileW(BinPath(fixture).c_str(), path.c_str(), FALSE);
        return path;
    }
};

TEST(UnquotedProgramPaths, AreQuotedUpToTheirExeSoNoPlantedProgramRuns) {
    TestService t(L"Unquoted");
    const struct {
        const char* action;
        std::function<std::wstring(const std::wstring& command, const std::wstring& dir)> data;
    } actions[] = {
        {"kelStartWithoutConsoleMsi", [](const std::wstring& command, const std::wstring&) { return command; }},
        {"kelInstallWebServiceMsi",
         [&](const std::wstring& command, const std::wstring&) { return t.Name() + L"|" + command; }},
        {"kelInstallServiceMsi",
         [&](const std::wstring& command, const std::wstring& dir) {
             return t.Name() + L"|" + command + L"|" + dir + L"|Installing|Downloading|Preparing|[1]|b|KB|MB|GB|" + dir;
         }},
    };
    for (const auto& action : actions) {
        PlantedPath p;
        const std::wstring real = p.Real(L"kel_mail_tester.exe", L"run.exe");
        WriteBytes(real + L".scenario", "exit=7\n");
        Session s;
        s.SetData(action.data(real + L" -x \"a b\"", p.own.Path() + L"\\"));
        EXPECT_EQ(s.Call(action.action), 7u) << action.action;
        EXPECT_TRUE(FileExists(real + L".received")) << action.action;
        EXPECT_FALSE(p.APlantRan()) << action.action;
        EXPECT_EQ(s.Logs(), std::vector<std::wstring>{Quoted(real) + L" -x \"a b\" returned 7"}) << action.action;
    }
}

TEST(UnquotedProgramPaths, TheMonitorServiceIsRegisteredQuotedAndItsProgramIsWhatStarts) {
    PlantedPath p;
    TestService t(L"UnquotedMonitor");
    const std::wstring scenario = WriteScenario(p.own, L"svc.txt", "");
    const std::wstring real = p.Real(L"kel_service.exe", L"svc.exe");
    Session s;
    s.SetData(t.Name() + L"|" + real + L" " + Quoted(scenario));
    EXPECT_EQ(s.Call("kelInstallMonitorServiceMsi"), 0u);
    EXPECT_TRUE(s.Logs().empty());
    EXPECT_EQ(t.Config().binaryPath, Quoted(real) + L" " + Quoted(scenario));
    ASSERT_TRUE(t.StartAndWait());
    EXPECT_NE(RecordOf(scenario).find("running"), std::string::npos);
    EXPECT_FALSE(p.APlantRan());
}

TEST(UnquotedProgramPaths, AQuotedLineOrOneWithoutABlankBeforeItsExeStaysAsGiven) {
    PlantedPath p;
    TestService t(L"AsGiven");
    const std::wstring scenario = WriteScenario(p.own, L"svc.txt", "");
    const std::wstring quoted = Quoted(p.Real(L"kel_service.exe", L"svc.exe")) + L" " + Quoted(scenario);
    const std::wstring plain = BinPath(L"kel_service.exe") + L" " + Quoted(scenario);
    ASSERT_EQ(plain.find(L' '), plain.size() - Quoted(scenario).size() - 1);
    for (const std::wstring& command : {quoted, plain}) {
        Session s;
        s.SetData(t.Name() + L"|" + command);
        EXPECT_EQ(s.Call("kelInstallMonitorServiceMsi"), 0u);
        EXPECT_EQ(t.Config().binaryPath, command);
    }
}

}  // namespace
