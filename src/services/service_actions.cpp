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

// The service manager of the local machine for connecting; logs a failure.
DWORD ConnectManager(ScHandle& manager, MSIHANDLE install) {
    manager.Reset(OpenSCManagerW(nullptr, nullptr, SC_MANAGER_CONNECT));
    if (manager) return ERROR_SUCCESS;
    DWORD error = GetLastError();
    LogLine(install, u"OpenSCManager error %u", error);
    return error;
}

DWORD OpenNamedService(SC_HANDLE manager, const char16_t* name, DWORD rights, ScHandle& service,
                       MSIHANDLE install) {
    service.Reset(OpenServiceW(manager, W(name), rights));
    if (service) return ERROR_SUCCESS;
    DWORD error = GetLastError();
    LogLine(install, u"OpenService '%s' error %u", name, error);
    return error;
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
    DWORD error = ConnectManager(manager, install);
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
    ScHandle manager, service;
    DWORD error = ConnectManager(manager, install);
    if (error != ERROR_SUCCESS) return error;
    error = OpenNamedService(manager.Get(), name, kUninstallRights, service, install);
    if (error != ERROR_SUCCESS) return error;
    // A running service is only marked for deletion; the system removes it once it stops.
    if (!DeleteService(service.Get())) {
        error = GetLastError();
        LogLine(install, u"DeleteService '%s' error %u", name, error);
        return error;
    }
    return ERROR_SUCCESS;
}

KEL_ACTION(kelStartServiceMsi) {
    char16_t name[kDataChars];
    GetDeferredData(install, name);
    ScHandle manager, service;
    DWORD error = ConnectManager(manager, install);
    if (error != ERROR_SUCCESS) return error;
    error = OpenNamedService(manager.Get(), name, kStartRights, service, install);
    if (error != ERROR_SUCCESS) return error;
    error = StartSvc(service.Get());
    if (error != ERROR_SUCCESS) LogLine(install, u"StartSvc '%s' error %u", name, error);
    return error;
}

KEL_ACTION(kelStopServiceMsi) {
    char16_t name[kDataChars];
    GetDeferredData(install, name);
    ScHandle manager, service;
    DWORD error = ConnectManager(manager, install);
    if (error != ERROR_SUCCESS) return error;
    error = OpenNamedService(manager.Get(), name, kStopRights, service, install);
    if (error != ERROR_SUCCESS) return error;
    error = StopSvcProcess(service.Get(), install);
    if (error != ERROR_SUCCESS) LogLine(install, u"StopSvcProcess '%s' error %u", name, error);
    return error;
}
