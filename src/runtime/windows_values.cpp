// Each number of windows_values.h against the system's own.
#include "runtime/windows_values.h"

#include <windows.h>
#include <aclapi.h>
#include <wininet.h>

namespace kel {

static_assert(kErrorSuccess == ERROR_SUCCESS && kErrorFileNotFound == ERROR_FILE_NOT_FOUND &&
                  kErrorNotEnoughMemory == ERROR_NOT_ENOUGH_MEMORY && kErrorInvalidData == ERROR_INVALID_DATA &&
                  kErrorGenFailure == ERROR_GEN_FAILURE && kErrorInvalidParameter == ERROR_INVALID_PARAMETER &&
                  kErrorInsufficientBuffer == ERROR_INSUFFICIENT_BUFFER &&
                  kErrorFilenameExcedRange == ERROR_FILENAME_EXCED_RANGE && kErrorBadPathname == ERROR_BAD_PATHNAME,
              "error codes");
static_assert(kErrorServiceAlreadyRunning == ERROR_SERVICE_ALREADY_RUNNING &&
                  kErrorServiceDoesNotExist == ERROR_SERVICE_DOES_NOT_EXIST &&
                  kErrorServiceNotActive == ERROR_SERVICE_NOT_ACTIVE &&
                  kErrorServiceSpecificError == ERROR_SERVICE_SPECIFIC_ERROR,
              "service errors");
static_assert(kErrorCancelled == ERROR_CANCELLED && kErrorLogonTypeNotGranted == ERROR_LOGON_TYPE_NOT_GRANTED &&
                  kErrorTimeout == ERROR_TIMEOUT,
              "error codes");
static_assert(kServiceStopped == SERVICE_STOPPED && kServiceRunning == SERVICE_RUNNING, "service states");
static_assert(kRecoveryActionRestart == SC_ACTION_RESTART, "recovery action");
static_assert(kCreateNoWindow == CREATE_NO_WINDOW, "creation flag");
static_assert(kLoadWithAlteredSearchPath == LOAD_WITH_ALTERED_SEARCH_PATH &&
                  kLoadLibrarySearchDllLoadDir == LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR &&
                  kLoadLibrarySearchSystem32 == LOAD_LIBRARY_SEARCH_SYSTEM32,
              "module load flags");
static_assert(kNativeProcessMachine == IMAGE_FILE_MACHINE_UNKNOWN, "process machine");
static_assert(kAttributeDirectory == FILE_ATTRIBUTE_DIRECTORY, "directory attribute");
static_assert(kAttributeReparsePoint == FILE_ATTRIBUTE_REPARSE_POINT, "reparse point attribute");
static_assert(kGenericAll == GENERIC_ALL && kGenericRead == GENERIC_READ, "access masks");
static_assert(kGrantAccessMode == GRANT_ACCESS, "access mode");
static_assert(kInheritFilesAndFolders == (OBJECT_INHERIT_ACE | CONTAINER_INHERIT_ACE), "inheritance");
static_assert(kTrusteeIsSid == TRUSTEE_IS_SID && kTrusteeIsName == TRUSTEE_IS_NAME, "trustee form");
static_assert(kTrusteeIsUser == TRUSTEE_IS_USER, "trustee type");
static_assert(kWinLocalSystemSid == WinLocalSystemSid && kWinLocalServiceSid == WinLocalServiceSid &&
                  kWinNetworkServiceSid == WinNetworkServiceSid,
              "well-known identifiers");
static_assert(kMaxSidBytes == SECURITY_MAX_SID_SIZE, "identifier size");
static_assert(kFileWriteData == FILE_WRITE_DATA && kFileAppendData == FILE_APPEND_DATA &&
                  kFileWriteEa == FILE_WRITE_EA && kFileWriteAttributes == FILE_WRITE_ATTRIBUTES &&
                  kDeleteRight == DELETE && kWriteDac == WRITE_DAC && kWriteOwner == WRITE_OWNER &&
                  kGenericWrite == GENERIC_WRITE,
              "write rights");
static_assert(kAccessDeniedAceType == ACCESS_DENIED_ACE_TYPE &&
                  kAccessDeniedObjectAceType == ACCESS_DENIED_OBJECT_ACE_TYPE &&
                  kAccessDeniedCallbackAceType == ACCESS_DENIED_CALLBACK_ACE_TYPE &&
                  kAccessDeniedCallbackObjectAceType == ACCESS_DENIED_CALLBACK_OBJECT_ACE_TYPE,
              "access entry types");
static_assert(kConnFlagDirect == PROXY_TYPE_DIRECT && kConnFlagProxy == PROXY_TYPE_PROXY, "connection flags");

}  // namespace kel
