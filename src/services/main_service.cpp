// The main service's installation: its setup program runs hidden while the
// progress it writes into "Setup.ini" [MirrorState] is shown, and the user
// may cancel the download.
#include "config_files/result_file.h"
#include "files/own_place.h"
#include "programs/process_host.h"
#include "programs/program_path.h"
#include "runtime/action.h"
#include "runtime/handles.h"
#include "runtime/session.h"
#include "services/service_primitives.h"
#include "services/setup_progress.h"
#include "text/wide.h"

using namespace kel;

namespace {

constexpr UINT kRecordFields = 5;
constexpr const wchar_t* kSection = L"MirrorState";
constexpr const wchar_t* kStateKey = L"State";
constexpr const wchar_t* kDoneKey = L"BytesDownloaded";
constexpr const wchar_t* kTotalKey = L"BytesToDownload";
constexpr const wchar_t* kFileKey = L"DownloadingFile";
constexpr const char16_t* kBlank = u" ";

// The deferred data of kelInstallServiceMsi.
enum Field : size_t {
    kName, kCommandLine, kIniFolder, kMainText, kDownloadText, kStateOneText, kDownloadTemplate,
    kBytesLabel, kKilobytesLabel, kMegabytesLabel, kGigabytesLabel, kResultFolder, kFieldCount
};
constexpr SplitRule kSplitInstallService{u"kelInstallServiceMsi", kDataChars, kFieldCount};

// The setup program and the installer's progress dialog as the watch loop sees them.
class RunningSetup final : public SetupWatch {
public:
    RunningSetup(MSIHANDLE install, MSIHANDLE record, HANDLE process, const char16_t* iniPath)
        : install_(install), record_(record), process_(process), ini_(W(iniPath)) {}

    uint32_t ReadState() override {
        return static_cast<uint32_t>(
            GetPrivateProfileIntW(kSection, kStateKey, static_cast<INT>(kSetupStateAbsent), ini_));
    }
    void ReadDownload(uint32_t* done, uint32_t* total, char16_t* file, size_t cch) override {
        *done = static_cast<uint32_t>(GetPrivateProfileIntW(kSection, kDoneKey, 0, ini_));
        *total = static_cast<uint32_t>(GetPrivateProfileIntW(kSection, kTotalKey, 0, ini_));
        GetPrivateProfileStringW(kSection, kFileKey, L"", W(file), static_cast<DWORD>(cch), ini_);
    }
    void ActionStart(const char16_t* description, const char16_t* progressTemplate) override {
        MsiRecordSetStringW(record_, 1, W(kMainServiceActionName));
        MsiRecordSetStringW(record_, 2, W(description));
        MsiRecordSetStringW(record_, 3, W(progressTemplate));
        MsiProcessMessage(install_, kMessageActionStart, record_);
    }
    void BlankLine() override {
        MsiRecordSetStringW(record_, 1, W(kBlank));
        MsiProcessMessage(install_, kMessageActionData, record_);
    }
    bool Progress(const DownloadLine& line) override {
        MsiRecordSetInteger(record_, 1, static_cast<int>(line.done));
        MsiRecordSetStringW(record_, 2, W(line.doneLabel));
        MsiRecordSetInteger(record_, 3, static_cast<int>(line.total));
        MsiRecordSetStringW(record_, 4, W(line.totalLabel));
        // The setup program's own text: shown as written.
        SetLiteralField(record_, 5, line.file);
        return MsiProcessMessage(install_, kMessageActionData, record_) == IDCANCEL;
    }
    void Terminate(uint32_t exitCode) override { TerminateProcess(process_, exitCode); }
    bool WaitForEnd(uint32_t milliseconds) override {
        return WaitForSingleObject(process_, milliseconds) != WAIT_TIMEOUT;
    }

private:
    MSIHANDLE install_;
    MSIHANDLE record_;
    HANDLE process_;
    LPCWSTR ini_;
};

// Runs the setup program to its end: 0, its exit code, or the error of its start.
DWORD RunSetup(MSIHANDLE install, MSIHANDLE record, char16_t** field) {
    char16_t ini[kPathChars];
    StringCchPrintfW(ini, kPathChars, u"%sSetup.ini", field[kIniFolder]);
    // Nothing of an earlier run may be read as this run's progress. The
    // keys go from a renewed copy of the DLL's own: the profile functions
    // write by name, never into what someone else made or through a link.
    const DWORD renewed = RenewInPlace(ini);
    if (renewed == kRefusedPlace) {
        LogLine(install, u"WritePrivateProfileString '%s' refused", ini);
    } else if (renewed == ERROR_SUCCESS) {
        for (const wchar_t* key : {kStateKey, kDoneKey, kTotalKey, kFileKey})
            WritePrivateProfileStringW(kSection, key, nullptr, W(ini));
    }

    SystemProgram program(install);
    QuotedCommandLine line(field[kCommandLine]);
    ProgramRun run(program, ProgramLine(line.text));
    DWORD error = run.Start();
    if (error != ERROR_SUCCESS) return error;
    const SetupTexts texts{field[kMainText], field[kDownloadText], field[kStateOneText], field[kDownloadTemplate],
                           {field[kBytesLabel], field[kKilobytesLabel], field[kMegabytesLabel],
                            field[kGigabytesLabel]}};
    RunningSetup setup(install, record, program.Process(), ini);
    // The watch has waited for the program's end (or ended it on a cancel).
    WatchSetup(texts, setup);
    return run.Ended();
}

DWORD ConfigureInstalledService(SC_HANDLE manager, const char16_t* name, MSIHANDLE install) {
    ScHandle service;
    DWORD error = OpenNamedService(manager, name, kCreatedServiceRights, service, install);
    if (error != ERROR_SUCCESS) return error;
    error = ConfigSvcRecovery(service.Get());
    if (error != ERROR_SUCCESS) LogLine(install, u"ConfigSvcRecovery '%s' error %u", name, error);
    return error;
}

// Shows the setup program's own explanation of its failure, once.
void ShowSetupResult(MSIHANDLE install, const char16_t* folder) {
    ShownResultFile result;
    if (!result.Read(install, folder)) return;
    if (result.length > 0) ShowError(install, result.text);
    result.Delete(install);
}

}  // namespace

KEL_ACTION(kelInstallServiceMsi) {
    DeferredFields<kSplitInstallService> in;
    if (!in.Read(install)) return ERROR_INVALID_PARAMETER;
    const char16_t* name = in.field[kName];

    ScHandle manager;
    DWORD error = OpenServiceManager(SC_MANAGER_CONNECT, manager, install);
    if (error != ERROR_SUCCESS) return error;
    RemoveExistingSvc(manager.Get(), name, install);

    MsiHandle record(MsiCreateRecord(kRecordFields));
    MsiRecordSetStringW(record.Get(), 1, W(kMainServiceActionName));
    MsiRecordSetStringW(record.Get(), 2, W(in.field[kMainText]));
    MsiRecordSetStringW(record.Get(), 3, L"[1]");
    MsiProcessMessage(install, kMessageActionStart, record.Get());
    MsiRecordSetStringW(record.Get(), 1, W(kBlank));
    if (MsiProcessMessage(install, kMessageActionData, record.Get()) == IDCANCEL) return ERROR_SUCCESS;

    error = RunSetup(install, record.Get(), in.field);
    if (error == ERROR_SUCCESS)
        error = ConfigureInstalledService(manager.Get(), name, install);
    else
        ShowSetupResult(install, in.field[kResultFolder]);
    return error;
}
