// The service operations every service action is built from. Each result
// is a Windows error code, 0 for success; none closes the handle it is given.
#pragma once

#include <windows.h>
#include <msi.h>

#include "runtime/handles.h"

namespace kel {

// Opens the service manager of the local machine with the rights the
// caller's action names; a failure is logged as "OpenSCManager error %u".
DWORD OpenServiceManager(DWORD rights, ScHandle& manager, MSIHANDLE install);
// Opens a service by name; a failure is logged as "OpenService '%s' error %u".
DWORD OpenNamedService(SC_HANDLE manager, const char16_t* name, DWORD rights, ScHandle& service,
                       MSIHANDLE install);

// Rights the callers request on the handles they pass in.
constexpr DWORD kStartRights = SERVICE_START | SERVICE_QUERY_STATUS;
constexpr DWORD kStopRights = SERVICE_STOP | SERVICE_QUERY_STATUS;
constexpr DWORD kConfigRights = SERVICE_CHANGE_CONFIG;
constexpr DWORD kRemoveRights = DELETE | SERVICE_STOP | SERVICE_QUERY_STATUS;
constexpr DWORD kCreatedServiceRights = SERVICE_CHANGE_CONFIG | SERVICE_START;

// Starts the service and waits until it runs (at most about a minute).
DWORD StartSvc(SC_HANDLE service);
// Stops the service and waits until it is stopped (at most about a minute).
DWORD StopSvc(SC_HANDLE service);
// StopSvc, then waits up to 10 s for the service's process to end; the
// result is that of StopSvc, whatever the wait finds (it only logs).
DWORD StopSvcProcess(SC_HANDLE service, MSIHANDLE install);
// The standard recovery settings: restart after 1 s, three times, reset after an hour.
DWORD ConfigSvcRecovery(SC_HANDLE service);
// Sets the start type to automatic and leaves the rest as it is.
DWORD ConfigSvcStartup(SC_HANDLE service);
// Stops and deletes a service of that name if there is one.
void RemoveExistingSvc(SC_HANDLE manager, const char16_t* name, MSIHANDLE install);
// Creates an automatically started own-process service of the local system
// account (replacing one of that name) and gives it the recovery settings.
DWORD CreateSvc(const char16_t* name, const char16_t* commandLine, MSIHANDLE install);

// The failure-actions record ConfigSvcRecovery hands to the service manager;
// actions must hold kRecoveryActionCount entries.
void BuildRecoverySettings(SERVICE_FAILURE_ACTIONSW* settings, SC_ACTION* actions);

}  // namespace kel
