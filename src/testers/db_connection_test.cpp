// kelTestDbConnectionMsi: the database settings tested under the services'
// account, by the database tester installed for the test as a service.
#include "files/path_text.h"
#include "programs/process_host.h"
#include "runtime/action.h"
#include "runtime/handles.h"
#include "runtime/session.h"
#include "services/service_primitives.h"
#include "system/folder_access.h"
#include "testers/db_test_rules.h"
#include "testers/tester_runner.h"
#include "text/wide.h"

using namespace kel;

namespace {

void ReadDbTestSettings(MSIHANDLE install, DbTestSettings& in) {
    GetProperty(install, u"INSTALL_UTIL", in.utility);
    GetProperty(install, u"AI_ZARVO.KEL.CONNTEST.EXE", in.tester);
    GetProperty(install, u"KelInst_DIR", in.folder);
    GetProperty(install, u"KEL_USER", in.account);
    GetProperty(install, u"KEL_PASSWORD", in.password);
    GetProperty(install, u"SqlServerBrowseComboBox", in.server);
    GetProperty(install, u"DB_NAME", in.dbName);
    GetProperty(install, u"DB_AUTH", in.authMode);
    GetProperty(install, u"DB_USERNAME", in.dbUser);
    GetProperty(install, u"DB_PASSWORD", in.dbPassword);
    GetProperty(install, u"DbTestButton", in.button);
    RemoveTrailingSeparator(in.folder);
}

// The installed tester service as its wait sees it.
class InstalledTester final : public TesterService {
public:
    explicit InstalledTester(SC_HANDLE service) : service_(service) {}

    bool Query(ServiceStopStatus& status) override {
        SERVICE_STATUS read;
        ZeroMemory(&read, sizeof read);
        if (!QueryServiceStatus(service_, &read)) return false;
        status = {read.dwCurrentState, read.dwWin32ExitCode, read.dwServiceSpecificExitCode};
        return true;
    }
    void Pause(uint32_t milliseconds) override { Sleep(milliseconds); }

private:
    SC_HANDLE service_;
};

// Deletes the tester service if there is one (result ignored).
void DeleteTesterService(SC_HANDLE manager) {
    ScHandle service(OpenServiceW(manager, W(kTesterServiceName), SERVICE_ALL_ACCESS));
    if (service) DeleteService(service.Get());
}

// Starts the installed tester service, waits until it has stopped, and
// removes it. Returns the test's error.
DWORD RunTesterService(MSIHANDLE install, SC_HANDLE manager, const DbTestSettings& in, const char16_t* resultPath,
                       const StartArguments& args) {
    ScHandle service(OpenServiceW(manager, W(kTesterServiceName), SERVICE_ALL_ACCESS));
    if (!service) {
        DWORD error = GetLastError();
        LogLine(install, u"OpenService %s error %u", kTesterServiceName, error);
        return error;
    }

    LPCWSTR vector[kMaxStartArgs];
    for (size_t k = 0; k < args.count; ++k) vector[k] = W(args.arg[k]);
    DWORD error = ERROR_SUCCESS;
    if (!StartServiceW(service.Get(), static_cast<DWORD>(args.count), vector)) {
        error = GetLastError();
        LogLine(install, u"StartService %s error %u", kTesterServiceName, error);
    } else {
        InstalledTester tester(service.Get());
        error = WaitForTesterStop(tester);
        if (error != ERROR_SUCCESS) {
            char16_t printable[kPrintableStartChars];
            MaskedPrintableStart(in, resultPath, printable, kPrintableStartChars);
            LogLine(install, u"%s returned %u", printable, error);
        }
    }
    DeleteService(service.Get());
    return error;
}

// Installs the tester as a service under the account, runs it, removes it.
DWORD TestThroughService(MSIHANDLE install, const DbTestSettings& in, const char16_t* resultPath) {
    StartArguments args;
    BuildStartArguments(in, resultPath, args);
    if (!args.resultPathWhole) {
        // The tester would write elsewhere and its result file be read empty,
        // a success: the service start that cannot be made is refused first.
        constexpr DWORD kCut = ERROR_FILENAME_EXCED_RANGE;
        LogLine(install, u"StartService %s error %u", kTesterServiceName, kCut);
        return kCut;
    }
    ScHandle manager;
    DWORD error = OpenServiceManager(SC_MANAGER_ALL_ACCESS, manager, install);
    if (error != ERROR_SUCCESS) return error;
    // A tester service left behind by an earlier run.
    DeleteTesterService(manager.Get());

    char16_t line[kUtilityCommandChars], logged[kUtilityCommandChars];
    bool whole = BuildUtilityCommandLine(in, line, logged);
    SystemProgram program(install);
    ProgramRun utility(program, ProgramLine(line).LoggedAs(logged).Folder(in.folder).Cut(!whole));
    error = utility.Start();
    if (error != ERROR_SUCCESS) return error;
    // 0xFFFFFFFF counts as 1060 before the code is looked at (and logged).
    DWORD exitCode = utility.Finish(UtilityExitError);
    if (exitCode != 0) {
        // A failing utility may leave the service half installed, with the
        // account's password registered: it goes now, not at the next test.
        DeleteTesterService(manager.Get());
        return exitCode;
    }
    return RunTesterService(install, manager.Get(), in, resultPath, args);
}

// The tester service was handed the SQL password, the utility the account's.
void ReadDbTesterKeys(MSIHANDLE install, const char16_t* resultPath, const DbTestSettings& in, DbTesterKeys& keys) {
    const TesterSecrets secrets{{View(in.password), View(in.dbPassword)}};
    ReadTesterKey(install, resultPath, secrets, u"ConnectionSuccess", keys.connectionSuccess);
    ReadTesterKey(install, resultPath, secrets, u"ConnectionErrorCode", keys.connectionErrorCode);
    ReadTesterKey(install, resultPath, secrets, u"ConnectionErrorMessage", keys.connectionErrorMessage);
    ReadTesterKey(install, resultPath, secrets, u"DatabaseExists", keys.databaseExists);
    ReadTesterKey(install, resultPath, secrets, u"AccessSuccess", keys.accessSuccess);
    ReadTesterKey(install, resultPath, secrets, u"AccessErrorCode", keys.accessErrorCode);
    ReadTesterKey(install, resultPath, secrets, u"AccessErrorMessage", keys.accessErrorMessage);
    ReadTesterKey(install, resultPath, secrets, u"MissingPermissions", keys.missingPermissions);
    ReadTesterKey(install, resultPath, secrets, u"GeneralError", keys.generalError);
}

}  // namespace

KEL_ACTION(kelTestDbConnectionMsi) {
    DbTestSettings in;
    ReadDbTestSettings(install, in);
    bool button = IsButtonRun(in.button);

    char16_t resultPath[kPathChars] = {};
    DWORD error = ERROR_SUCCESS;
    // The utility and the tester are named by full paths, or the test cannot be made: the
    // utility would receive the account's password, the tester run under the account.
    if (!AcceptsFullPath(install, u"INSTALL_UTIL", in.utility) ||
        !AcceptsFullPath(install, u"AI_ZARVO.KEL.CONNTEST.EXE", in.tester)) {
        error = ERROR_BAD_PATHNAME;
    } else if (!ResultFileFits(install, in.folder)) {
        // A folder cut by its buffer names another: it gets no grant.
        error = ERROR_FILENAME_EXCED_RANGE;
    } else {
        // The tester service writes its result file into the installation folder.
        GrantFolderAccess(in.account, install, in.folder, kGenericAll);
        error = PrepareResultFile(install, in.folder, resultPath);
        if (error == ERROR_SUCCESS) error = TestThroughService(install, in, resultPath);
    }

    DbTesterKeys keys;
    char16_t systemText[kSystemTextChars] = {};
    if (error == ERROR_SUCCESS) {
        ReadDbTesterKeys(install, resultPath, in, keys);
    } else {
        SystemErrorText(error, systemText);
    }
    TestOutcome outcome;
    DecideDbTest(error, systemText, button, keys, outcome);
    return FinishTest(install, resultPath, u"DbTestResult", u"DbTestResultType", outcome);
}
