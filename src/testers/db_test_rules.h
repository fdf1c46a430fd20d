// The decisions of the database connection test: the utility's command
// line, the tester service's start arguments and their printable form, the
// exit codes, the wait for the service, and the outcome table.
#pragma once

#include <cstddef>
#include <cstdint>

#include "runtime/windows_values.h"
#include "testers/test_outcome.h"
#include "text/text.h"

namespace kel {

constexpr char16_t kTesterServiceName[] = u"zarvo! Administration Console Connection Tester";

constexpr size_t kButtonChars = 20;
constexpr size_t kUtilityCommandChars = 1040;
constexpr size_t kStartArgChars = kPathChars;
constexpr size_t kMaxStartArgs = 6;
constexpr size_t kPrintableStartChars = kDataChars;

// The utility's exit code for "the service does not exist".
constexpr uint32_t kUtilityExitNoService = 0xFFFFFFFF;
constexpr uint32_t kTesterPollMs = 500;

// The test's inputs, each read by name from its property ("DB_NAME" into
// dbName, ...; db_connection_test.cpp), 259 characters at most.
struct DbTestSettings {
    char16_t utility[kPathChars] = {};
    char16_t tester[kPathChars] = {};
    char16_t folder[kPathChars] = {};  // without its trailing separator
    char16_t account[kPathChars] = {};
    char16_t password[kPathChars] = {};
    char16_t server[kPathChars] = {};
    char16_t dbName[kPathChars] = {};
    char16_t authMode[kPathChars] = {};
    char16_t dbUser[kPathChars] = {};
    char16_t dbPassword[kPathChars] = {};
    char16_t button[kButtonChars] = {};
};

// "DbTestButton" equals "true" without regard to case.
bool IsButtonRun(const char16_t* button);
// "DB_AUTH" is "SQLAUTH" in any case.
bool IsSqlAuth(const char16_t* authMode);

// The utility's command line and the copy of it that may be logged (the
// account password starred, in every form it stands there). Both hold
// kUtilityCommandChars. The values stand inside the utility's quotes and are
// escaped there, so that none of them can end its quotes. False when the
// line did not fit and was cut: it must not be run.
bool BuildUtilityCommandLine(const DbTestSettings& in, char16_t* line, char16_t* logged);

// The start arguments, each in its own buffer: 4, or 6 with SQL Server
// authentication.
struct StartArguments {
    char16_t arg[kMaxStartArgs][kStartArgChars];
    size_t count;
    // "--output-file=" and the whole result-file path fitted: a cut path
    // would have the tester write elsewhere, so the test cannot be made.
    bool resultPathWhole;
};
void BuildStartArguments(const DbTestSettings& in, const char16_t* resultPath, StartArguments& args);

// The printable form of the service start, for the log, with the SQL
// password starred (also where the argument buffer cut it).
void MaskedPrintableStart(const DbTestSettings& in, const char16_t* resultPath, char16_t* printable, size_t cch);

// 0xFFFFFFFF from the utility counts as "the service does not exist".
uint32_t UtilityExitError(uint32_t exitCode);
// The tester's error: its service-specific code when it stopped with 1066.
uint32_t ServiceStopError(uint32_t win32ExitCode, uint32_t serviceSpecificExitCode);

struct ServiceStopStatus {
    uint32_t state = 0;
    uint32_t win32ExitCode = 0;
    uint32_t serviceSpecificExitCode = 0;
};

// What the wait for the tester needs of its service.
class TesterService {
public:
    // QueryServiceStatus; false when the call failed.
    virtual bool Query(ServiceStopStatus& status) = 0;
    virtual void Pause(uint32_t milliseconds) = 0;

protected:
    ~TesterService() = default;
};

// Polls until the tester service has stopped, then waits once more, and
// gives its error. The last status read decides (a zeroed one when the
// first query failed).
uint32_t WaitForTesterStop(TesterService& service);

// The values the tester left in the result file.
struct DbTesterKeys {
    char16_t connectionSuccess[kFlagChars] = {};
    char16_t connectionErrorCode[kFlagChars] = {};
    char16_t connectionErrorMessage[kDataChars] = {};
    char16_t databaseExists[kFlagChars] = {};
    char16_t accessSuccess[kFlagChars] = {};
    char16_t accessErrorCode[kFlagChars] = {};
    char16_t accessErrorMessage[kDataChars] = {};
    char16_t missingPermissions[kDataChars] = {};
    char16_t generalError[kDataChars] = {};
};

// The outcome table. systemText is the system's text for a non-zero error.
void DecideDbTest(uint32_t error, const char16_t* systemText, bool button, const DbTesterKeys& keys,
                  TestOutcome& outcome);

}  // namespace kel
