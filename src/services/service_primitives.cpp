#include "services/service_primitives.h"

#include "runtime/handles.h"
#include "runtime/session.h"
#include "services/service_wait.h"
#include "text/wide.h"

namespace kel {

namespace {

constexpr DWORD kProcessWaitMs = 10000;
constexpr DWORD kTokenRights = TOKEN_ADJUST_PRIVILEGES | TOKEN_QUERY;

enum class ServiceRequest { Start, Stop };

// A service handle as the start and stop transitions see it.
class HandleControl final : public ServiceControl {
public:
    HandleControl(SC_HANDLE service, ServiceRequest request) : service_(service), request_(request) {}

    uint32_t Request() override {
        if (request_ == ServiceRequest::Start) return StartServiceW(service_, 0, nullptr) ? 0 : GetLastError();
        SERVICE_STATUS status = {};
        return ControlService(service_, SERVICE_CONTROL_STOP, &status) ? 0 : GetLastError();
    }
    uint32_t QueryState(uint32_t* state) override {
        SERVICE_STATUS status = {};
        if (!QueryServiceStatus(service_, &status)) return GetLastError();
        *state = status.dwCurrentState;
        return 0;
    }
    void Pause(uint32_t milliseconds) override { Sleep(milliseconds); }

private:
    SC_HANDLE service_;
    ServiceRequest request_;
};

// The process of a service that is not stopped, 0 otherwise.
DWORD ServiceProcessId(SC_HANDLE service) {
    SERVICE_STATUS_PROCESS status = {};
    DWORD needed = 0;
    if (!QueryServiceStatusEx(service, SC_STATUS_PROCESS_INFO, reinterpret_cast<BYTE*>(&status), sizeof status,
                              &needed))
        return 0;
    return status.dwCurrentState == SERVICE_STOPPED ? 0 : status.dwProcessId;
}

// The calling thread's token for adjusting privileges; makes the thread
// impersonate itself when it has no token of its own.
void OpenAdjustableThreadToken(KernelHandle& token, bool& impersonating, MSIHANDLE install) {
    if (OpenThreadToken(GetCurrentThread(), kTokenRights, FALSE, token.Out())) return;
    DWORD error = GetLastError();
    if (error != ERROR_NO_TOKEN) {
        LogLine(install, u"OpenThreadToken error %u", error);
        return;
    }
    if (!ImpersonateSelf(SecurityImpersonation)) {
        LogLine(install, u"ImpersonateSelf error %u", GetLastError());
        return;
    }
    impersonating = true;
    if (!OpenThreadToken(GetCurrentThread(), kTokenRights, FALSE, token.Out()))
        LogLine(install, u"OpenThreadToken error %u", GetLastError());
}

void WaitForProcessEnd(DWORD processId, MSIHANDLE install) {
    KernelHandle process(OpenProcess(SYNCHRONIZE, FALSE, processId));
    if (!process) {
        DWORD error = GetLastError();
        // An id that names no process: it has already gone.
        if (error != ERROR_INVALID_PARAMETER) LogLine(install, u"OpenProcess %u error %u", processId, error);
        return;
    }
    DWORD wait = WaitForSingleObject(process.Get(), kProcessWaitMs);
    if (wait != WAIT_OBJECT_0) LogLine(install, u"WaitForSingleObject return %u", wait);
}

}  // namespace

DWORD OpenServiceManager(DWORD rights, ScHandle& manager, MSIHANDLE install) {
    manager.Reset(OpenSCManagerW(nullptr, nullptr, rights));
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

DWORD StartSvc(SC_HANDLE service) {
    HandleControl control(service, ServiceRequest::Start);
    return RunServiceTransition(kStartTransition, control);
}

DWORD StopSvc(SC_HANDLE service) {
    HandleControl control(service, ServiceRequest::Stop);
    return RunServiceTransition(kStopTransition, control);
}

DWORD StopSvcProcess(SC_HANDLE service, MSIHANDLE install) {
    DWORD processId = ServiceProcessId(service);
    DWORD result = StopSvc(service);
    if (processId == 0) return result;

    KernelHandle token;
    bool impersonating = false;
    OpenAdjustableThreadToken(token, impersonating, install);

    // Opening another account's service process needs the debug privilege.
    TOKEN_PRIVILEGES previous = {};
    DWORD previousSize = sizeof previous;
    bool restore = false;
    if (token) {
        TOKEN_PRIVILEGES debug = {};
        if (LookupPrivilegeValueW(nullptr, SE_DEBUG_NAME, &debug.Privileges[0].Luid)) {
            debug.PrivilegeCount = 1;
            debug.Privileges[0].Attributes = SE_PRIVILEGE_ENABLED;
            if (AdjustTokenPrivileges(token.Get(), FALSE, &debug, sizeof previous, &previous, &previousSize))
                restore = true;
            else
                LogLine(install, u"AdjustTokenPrivileges error %u", GetLastError());
        }
    }

    WaitForProcessEnd(processId, install);

    if (restore) AdjustTokenPrivileges(token.Get(), FALSE, &previous, 0, nullptr, nullptr);
    token.Reset();
    if (impersonating) RevertToSelf();
    return result;
}

void BuildRecoverySettings(SERVICE_FAILURE_ACTIONSW* settings, SC_ACTION* actions) {
    for (DWORD k = 0; k < kRecoveryActionCount; ++k) {
        actions[k].Type = static_cast<SC_ACTION_TYPE>(kRecoveryActionRestart);
        actions[k].Delay = kRecoveryDelayMs;
    }
    settings->dwResetPeriod = kRecoveryResetSeconds;
    settings->lpRebootMsg = nullptr;
    settings->lpCommand = nullptr;
    settings->cActions = kRecoveryActionCount;
    settings->lpsaActions = actions;
}

DWORD ConfigSvcRecovery(SC_HANDLE service) {
    SERVICE_FAILURE_ACTIONSW settings = {};
    SC_ACTION actions[kRecoveryActionCount] = {};
    BuildRecoverySettings(&settings, actions);
    return ChangeServiceConfig2W(service, SERVICE_CONFIG_FAILURE_ACTIONS, &settings) ? 0 : GetLastError();
}

DWORD ConfigSvcStartup(SC_HANDLE service) {
    BOOL ok = ChangeServiceConfigW(service, SERVICE_NO_CHANGE, SERVICE_AUTO_START, SERVICE_NO_CHANGE, nullptr,
                                   nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
    return ok ? 0 : GetLastError();
}

void RemoveExistingSvc(SC_HANDLE manager, const char16_t* name, MSIHANDLE install) {
    ScHandle service(OpenServiceW(manager, W(name), kRemoveRights));
    if (!service) return;
    LogLine(install, u"Service '%s' exists", name);
    DWORD stopped = StopSvcProcess(service.Get(), install);
    if (stopped != 0) LogLine(install, u"StopSvcProcess '%s' error %u", name, stopped);
    if (DeleteService(service.Get()))
        LogLine(install, u"Service '%s' deleted", name);
    else
        LogLine(install, u"DeleteService '%s' error %u", name, GetLastError());
}

DWORD CreateSvc(const char16_t* name, const char16_t* commandLine, MSIHANDLE install) {
    ScHandle manager;
    DWORD error = OpenServiceManager(SC_MANAGER_CREATE_SERVICE, manager, install);
    if (error != ERROR_SUCCESS) return error;
    RemoveExistingSvc(manager.Get(), name, install);
    ScHandle service(CreateServiceW(manager.Get(), W(name), W(name), kCreatedServiceRights,
                                    SERVICE_WIN32_OWN_PROCESS, SERVICE_AUTO_START, SERVICE_ERROR_NORMAL,
                                    W(commandLine), nullptr, nullptr, nullptr, nullptr, L""));
    if (!service) {
        error = GetLastError();
        LogLine(install, u"CreateService '%s' error %u", name, error);
        return error;
    }
    DWORD result = ConfigSvcRecovery(service.Get());
    if (result != 0) LogLine(install, u"ConfigSvcRecovery '%s' error %u", name, result);
    return result;
}

}  // namespace kel
