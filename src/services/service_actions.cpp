// The monitor and web services' installation, and starting, stopping and
// removing a service by name.
#include "runtime/action.h"
#include "runtime/handles.h"
#include "runtime/process_host.h"
#include "runtime/session.h"
#include "runtime/wide.h"
#include "services/service_primitives.h"

using namespace kel;

namespace {

constexpr DWORD kUninstallRights = DELETE;

// The deferred data of the monitor and web services' installation: the
// service's name, then the command line that installs it.
enum ServiceField : size_t { kServiceName, kServiceCommandLine, kServiceFieldCount };
constexpr SplitRule kSplitInstallMonitorService{u"kelInstallMonitorServiceMsi", kDataChars, kServiceFieldCount};
constexpr SplitRule kSplitInstallWebService{u"kelInstallWebServiceMsi", kDataChars, kServiceFieldCount};

// The service manager, opened for connecting, and the named service, each
// failure logged.
struct NamedService {
    ScHandle manager;
    ScHandle service;
};

DWORD OpenByName(const char16_t* name, DWORD rights, NamedService& opened, MSIHANDLE install) {
    DWORD error = OpenServiceManager(SC_MANAGER_CONNECT, opened.manager, install);
    if (error != ERROR_SUCCESS) return error;
    return OpenNamedService(opened.manager.Get(), name, rights, opened.service, install);
}

}  // namespace

KEL_ACTION(kelInstallMonitorServiceMsi) {
    DeferredFields<kSplitInstallMonitorService> in;
    if (!in.Read(install)) return ERROR_INVALID_PARAMETER;
    return CreateSvc(in.field[kServiceName], in.field[kServiceCommandLine], install);
}

KEL_ACTION(kelInstallWebServiceMsi) {
    DeferredFields<kSplitInstallWebService> in;
    if (!in.Read(install)) return ERROR_INVALID_PARAMETER;
    const char16_t* name = in.field[kServiceName];
    char16_t* commandLine = in.field[kServiceCommandLine];

    ScHandle manager;
    DWORD error = OpenServiceManager(SC_MANAGER_CONNECT, manager, install);
    if (error != ERROR_SUCCESS) return error;
    RemoveExistingSvc(manager.Get(), name, install);

    // The error of its start or its non-zero exit code, each logged.
    error = RunProgram(install, ProgramLine(commandLine));
    if (error != ERROR_SUCCESS) return error;

    ScHandle service;
    error = OpenNamedService(manager.Get(), name, kCreatedServiceRights, service, install);
    if (error != ERROR_SUCCESS) return error;
    // Recovery is wanted but not worth failing the installation for.
    DWORD recovery = ConfigSvcRecovery(service.Get());
    if (recovery != ERROR_SUCCESS) LogLine(install, u"ConfigSvcRecovery '%s' error %u", name, recovery);
    DWORD startup = ConfigSvcStartup(service.Get());
    if (startup != ERROR_SUCCESS) LogLine(install, u"ConfigSvcStartup '%s' error %u", name, startup);
    return startup;
}

KEL_ACTION(kelUninstallServiceMsi) {
    char16_t name[kDataChars];
    GetDeferredData(install, name);
    NamedService opened;
    DWORD error = OpenByName(name, kUninstallRights, opened, install);
    if (error != ERROR_SUCCESS) return error;
    // A running service is only marked for deletion; the system removes it once it stops.
    if (!DeleteService(opened.service.Get())) {
        error = GetLastError();
        LogLine(install, u"DeleteService '%s' error %u", name, error);
        return error;
    }
    return ERROR_SUCCESS;
}

KEL_ACTION(kelStartServiceMsi) {
    char16_t name[kDataChars];
    GetDeferredData(install, name);
    NamedService opened;
    DWORD error = OpenByName(name, kStartRights, opened, install);
    if (error != ERROR_SUCCESS) return error;
    error = StartSvc(opened.service.Get());
    if (error != ERROR_SUCCESS) LogLine(install, u"StartSvc '%s' error %u", name, error);
    return error;
}

KEL_ACTION(kelStopServiceMsi) {
    char16_t name[kDataChars];
    GetDeferredData(install, name);
    NamedService opened;
    DWORD error = OpenByName(name, kStopRights, opened, install);
    if (error != ERROR_SUCCESS) return error;
    error = StopSvcProcess(opened.service.Get(), install);
    if (error != ERROR_SUCCESS) LogLine(install, u"StopSvcProcess '%s' error %u", name, error);
    return error;
}
