// The monitor and web services' installation, and starting, stopping and
// removing a service by name.
#include "programs/process_host.h"
#include "programs/program_path.h"
#include "runtime/action.h"
#include "runtime/handles.h"
#include "runtime/session.h"
#include "services/service_primitives.h"
#include "text/wide.h"

using namespace kel;

namespace {

constexpr DWORD kUninstallRights = DELETE;

// The deferred data of the monitor and web services' installation: the
// service's name, then the command line that installs it.
enum ServiceField : size_t { kServiceName, kServiceCommandLine, kServiceFieldCount };
constexpr SplitRule kSplitInstallMonitorService{u"kelInstallMonitorServiceMsi", kDataChars, kServiceFieldCount};
constexpr SplitRule kSplitInstallWebService{u"kelInstallWebServiceMsi", kDataChars, kServiceFieldCount};

// The service the action's data names, opened with rights after the
// service manager (for connecting); each failure logged.
struct NamedService {
    char16_t name[kDataChars];
    ScHandle manager;
    ScHandle service;

    DWORD Open(MSIHANDLE install, DWORD rights) {
        GetDeferredData(install, name);
        DWORD error = OpenServiceManager(SC_MANAGER_CONNECT, manager, install);
        if (error != ERROR_SUCCESS) return error;
        return OpenNamedService(manager.Get(), name, rights, service, install);
    }
};

// A step's result, logged as "<step> '<name>' error <code>" when it failed.
DWORD LogFailure(MSIHANDLE install, const char16_t* format, const char16_t* name, DWORD error) {
    if (error != ERROR_SUCCESS) LogLine(install, format, name, error);
    return error;
}

}  // namespace

KEL_ACTION(kelInstallMonitorServiceMsi) {
    DeferredFields<kSplitInstallMonitorService> in;
    if (!in.Read(install)) return ERROR_INVALID_PARAMETER;
    // Registered with its program path quoted, so that the service manager starts that program.
    QuotedCommandLine line(in.field[kServiceCommandLine]);
    return CreateSvc(in.field[kServiceName], line.text, install);
}

KEL_ACTION(kelInstallWebServiceMsi) {
    DeferredFields<kSplitInstallWebService> in;
    if (!in.Read(install)) return ERROR_INVALID_PARAMETER;
    const char16_t* name = in.field[kServiceName];
    QuotedCommandLine commandLine(in.field[kServiceCommandLine]);

    ScHandle manager;
    DWORD error = OpenServiceManager(SC_MANAGER_CONNECT, manager, install);
    if (error != ERROR_SUCCESS) return error;
    RemoveExistingSvc(manager.Get(), name, install);

    // The error of its start or its non-zero exit code, each logged.
    error = RunProgram(install, ProgramLine(commandLine.text));
    if (error != ERROR_SUCCESS) return error;

    ScHandle service;
    error = OpenNamedService(manager.Get(), name, kCreatedServiceRights, service, install);
    if (error != ERROR_SUCCESS) return error;
    // Recovery is wanted but not worth failing the installation for.
    LogFailure(install, u"ConfigSvcRecovery '%s' error %u", name, ConfigSvcRecovery(service.Get()));
    return LogFailure(install, u"ConfigSvcStartup '%s' error %u", name, ConfigSvcStartup(service.Get()));
}

KEL_ACTION(kelUninstallServiceMsi) {
    NamedService s;
    DWORD error = s.Open(install, kUninstallRights);
    if (error != ERROR_SUCCESS) return error;
    // A running service is only marked for deletion; the system removes it once it stops.
    error = DeleteService(s.service.Get()) ? ERROR_SUCCESS : GetLastError();
    return LogFailure(install, u"DeleteService '%s' error %u", s.name, error);
}

KEL_ACTION(kelStartServiceMsi) {
    NamedService s;
    DWORD error = s.Open(install, kStartRights);
    if (error != ERROR_SUCCESS) return error;
    return LogFailure(install, u"StartSvc '%s' error %u", s.name, StartSvc(s.service.Get()));
}

KEL_ACTION(kelStopServiceMsi) {
    NamedService s;
    DWORD error = s.Open(install, kStopRights);
    if (error != ERROR_SUCCESS) return error;
    return LogFailure(install, u"StopSvcProcess '%s' error %u", s.name, StopSvcProcess(s.service.Get(), install));
}
