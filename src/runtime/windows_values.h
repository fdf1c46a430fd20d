// The Windows numbers the core decides with, mirrored so that the core
// needs no Windows header; windows_values.cpp checks each against the
// system's own. A subsystem gives one its own name where it has a meaning
// there (kKeyValueBadEntry = kErrorInvalidParameter).
#pragma once

#include <cstddef>
#include <cstdint>

namespace kel {

// Error codes.
constexpr uint32_t kErrorSuccess = 0;                 // ERROR_SUCCESS
constexpr uint32_t kErrorFileNotFound = 2;            // ERROR_FILE_NOT_FOUND
constexpr uint32_t kErrorNotEnoughMemory = 8;         // ERROR_NOT_ENOUGH_MEMORY
constexpr uint32_t kErrorInvalidData = 13;            // ERROR_INVALID_DATA
constexpr uint32_t kErrorGenFailure = 31;             // ERROR_GEN_FAILURE
constexpr uint32_t kErrorInvalidParameter = 87;       // ERROR_INVALID_PARAMETER
constexpr uint32_t kErrorInsufficientBuffer = 122;    // ERROR_INSUFFICIENT_BUFFER
constexpr uint32_t kErrorBadPathname = 161;           // ERROR_BAD_PATHNAME
constexpr uint32_t kErrorFilenameExcedRange = 206;    // ERROR_FILENAME_EXCED_RANGE
constexpr uint32_t kErrorServiceAlreadyRunning = 1056;
constexpr uint32_t kErrorServiceDoesNotExist = 1060;
constexpr uint32_t kErrorServiceNotActive = 1062;
constexpr uint32_t kErrorServiceSpecificError = 1066;
constexpr uint32_t kErrorCancelled = 1223;
constexpr uint32_t kErrorLogonTypeNotGranted = 1385;  // ERROR_LOGON_TYPE_NOT_GRANTED
constexpr uint32_t kErrorTimeout = 1460;

// Service states and recovery actions.
constexpr uint32_t kServiceStopped = 1;         // SERVICE_STOPPED
constexpr uint32_t kServiceRunning = 4;         // SERVICE_RUNNING
constexpr uint32_t kRecoveryActionRestart = 1;  // SC_ACTION_RESTART

// Processes and modules.
constexpr uint32_t kCreateNoWindow = 0x08000000;  // CREATE_NO_WINDOW
constexpr uint32_t kLoadWithAlteredSearchPath = 0x00000008;    // LOAD_WITH_ALTERED_SEARCH_PATH
constexpr uint32_t kLoadLibrarySearchDllLoadDir = 0x00000100;  // LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR
constexpr uint32_t kLoadLibrarySearchSystem32 = 0x00000800;    // LOAD_LIBRARY_SEARCH_SYSTEM32
// IMAGE_FILE_MACHINE_UNKNOWN: IsWow64Process2's process machine of a
// process that runs natively.
constexpr uint16_t kNativeProcessMachine = 0;

// File attributes.
constexpr uint32_t kAttributeDirectory = 0x10;      // FILE_ATTRIBUTE_DIRECTORY
constexpr uint32_t kAttributeReparsePoint = 0x400;  // FILE_ATTRIBUTE_REPARSE_POINT

// Access masks, access entries and well-known identifiers (WELL_KNOWN_SID_TYPE).
constexpr uint32_t kGenericAll = 0x10000000;
constexpr uint32_t kGenericRead = 0x80000000;
constexpr uint32_t kGrantAccessMode = 1;         // GRANT_ACCESS
constexpr uint32_t kInheritFilesAndFolders = 3;  // OBJECT_INHERIT_ACE | CONTAINER_INHERIT_ACE
constexpr uint32_t kTrusteeIsSid = 0;            // TRUSTEE_IS_SID
constexpr uint32_t kTrusteeIsName = 1;           // TRUSTEE_IS_NAME
constexpr uint32_t kTrusteeIsUser = 1;           // TRUSTEE_IS_USER
constexpr int kWinLocalSystemSid = 22;
constexpr int kWinLocalServiceSid = 23;
constexpr int kWinNetworkServiceSid = 24;
// The largest size a security identifier can have (SECURITY_MAX_SID_SIZE).
constexpr size_t kMaxSidBytes = 68;

// File rights that change a file, its times or who may change it, and the
// access entries that take rights away.
constexpr uint32_t kFileWriteData = 0x0002;        // FILE_WRITE_DATA
constexpr uint32_t kFileAppendData = 0x0004;       // FILE_APPEND_DATA
constexpr uint32_t kFileWriteEa = 0x0010;          // FILE_WRITE_EA
constexpr uint32_t kFileWriteAttributes = 0x0100;  // FILE_WRITE_ATTRIBUTES
constexpr uint32_t kDeleteRight = 0x00010000;      // DELETE
constexpr uint32_t kWriteDac = 0x00040000;         // WRITE_DAC
constexpr uint32_t kWriteOwner = 0x00080000;       // WRITE_OWNER
constexpr uint32_t kGenericWrite = 0x40000000;     // GENERIC_WRITE
constexpr uint8_t kAccessDeniedAceType = 0x1;                // ACCESS_DENIED_ACE_TYPE
constexpr uint8_t kAccessDeniedObjectAceType = 0x6;          // ACCESS_DENIED_OBJECT_ACE_TYPE
constexpr uint8_t kAccessDeniedCallbackAceType = 0xA;        // ACCESS_DENIED_CALLBACK_ACE_TYPE
constexpr uint8_t kAccessDeniedCallbackObjectAceType = 0xC;  // ACCESS_DENIED_CALLBACK_OBJECT_ACE_TYPE

// Flags of WinINet's per-connection settings.
constexpr uint32_t kConnFlagDirect = 0x1;  // PROXY_TYPE_DIRECT
constexpr uint32_t kConnFlagProxy = 0x2;   // PROXY_TYPE_PROXY

}  // namespace kel
