#include "testers/db_test_rules.h"

#include "testers/command_line.h"
#include "text/mask.h"

namespace kel {

namespace {

constexpr char16_t kCannotTestDb[] = u"[STR_CANNOT_TEST_DB_CONNECTION]";
constexpr char16_t kProceed[] = u"\n\n[STR_PROCEED]";
constexpr char16_t kPasswordOption[] = u"--auth-password=";

void FormatPrintable(const StartArguments& args, char16_t* printable, size_t cch) {
    char16_t* end = printable;
    size_t remaining = cch;
    StringCchPrintfExW(end, remaining, &end, &remaining, 0, u"\"%s\"", kTesterServiceName);
    for (size_t k = 0; k < args.count && remaining > 1; ++k) {
        StringCchPrintfExW(end, remaining, &end, &remaining, 0, u" %s", args.arg[k]);
    }
}

}  // namespace

bool IsButtonRun(const char16_t* button) { return EqualsIgnoreAsciiCase(View(button), u"true"); }

bool IsSqlAuth(const char16_t* authMode) { return EqualsIgnoreAsciiCase(View(authMode), u"SQLAUTH"); }

bool BuildUtilityCommandLine(const DbTestSettings& in, char16_t* line, char16_t* logged) {
    char16_t account[kQuotedValueChars], password[kQuotedValueChars], tester[kQuotedValueChars];
    EscapeInQuotes(View(in.account), account, kQuotedValueChars);
    EscapeInQuotes(View(in.password), password, kQuotedValueChars);
    EscapeInQuotes(View(in.tester), tester, kQuotedValueChars);
    // The real line and the logged copy differ only in the password they show.
    const auto format = [&](const char16_t* shownPassword, char16_t* out) {
        // The program's own path is read up to its closing quote, without escapes.
        return StringCchPrintfW(out, kUtilityCommandChars, u"\"%s\" /username=\"%s\" /password=\"%s\" \"%s\"",
                                in.utility, account, shownPassword, tester) == kSOk;
    };
    bool whole = format(password, line);
    StarBody(password);
    format(password, logged);
    MaskSecretForms(logged, View(in.password));
    return whole;
}

void BuildStartArguments(const DbTestSettings& in, const char16_t* resultPath, StartArguments& args) {
    size_t& count = args.count;
    count = 0;
    StringCchPrintfW(args.arg[count++], kStartArgChars, u"--server=%s", in.server);
    StringCchPrintfW(args.arg[count++], kStartArgChars, u"--db-name=%s", in.dbName);
    StringCchPrintfW(args.arg[count++], kStartArgChars, u"--auth-mode=%s", in.authMode);
    if (IsSqlAuth(in.authMode)) {
        StringCchPrintfW(args.arg[count++], kStartArgChars, u"--auth-username=%s", in.dbUser);
        StringCchPrintfW(args.arg[count++], kStartArgChars, u"%s%s", kPasswordOption, in.dbPassword);
    }
    args.resultPathWhole = StringCchPrintfW(args.arg[count++], kStartArgChars, u"--output-file=%s", resultPath) == kSOk;
}

void MaskedPrintableStart(const DbTestSettings& in, const char16_t* resultPath, char16_t* printable, size_t cch) {
    StartArguments args;
    BuildStartArguments(in, resultPath, args);
    if (IsSqlAuth(in.authMode)) {
        // The password argument is starred whole behind its option, so a
        // password that its buffer cut is not shown either.
        char16_t* value = args.arg[4] + (sizeof kPasswordOption / sizeof kPasswordOption[0] - 1);
        for (; *value; ++value) *value = u'*';
    }
    FormatPrintable(args, printable, cch);
    MaskSecret(printable, View(in.dbPassword));
}

uint32_t UtilityExitError(uint32_t exitCode) {
    return exitCode == kUtilityExitNoService ? kErrorServiceDoesNotExist : exitCode;
}

uint32_t ServiceStopError(uint32_t win32ExitCode, uint32_t serviceSpecificExitCode) {
    return win32ExitCode == kErrorServiceSpecificError ? serviceSpecificExitCode : win32ExitCode;
}

uint32_t WaitForTesterStop(TesterService& service) {
    ServiceStopStatus status, read;
    bool ok = service.Query(read);
    if (ok) status = read;
    while (ok && status.state != kServiceStopped) {
        service.Pause(kTesterPollMs);
        ok = service.Query(read);
        if (ok) status = read;
    }
    service.Pause(kTesterPollMs);
    return ServiceStopError(status.win32ExitCode, status.serviceSpecificExitCode);
}

void DecideDbTest(uint32_t error, const char16_t* systemText, bool button, const DbTesterKeys& keys,
                  TestOutcome& outcome) {
    if (error != 0) {
        ComposeCannotTest(kCannotTestDb, systemText, outcome);
        // The installation may go on without the test: it says so, still as an error.
        if (!button) outcome.Append(kProceed);
    } else if (keys.generalError[0] != 0) {
        outcome.Set(kCannotTestDb, button ? kTypeError : kTypeQuestion);
        outcome.Append(u"\n");
        outcome.Append(keys.generalError);
        if (!button) outcome.Append(kProceed);
    } else if (IsExactly(keys.connectionSuccess, u"0")) {
        outcome.Set(u"[STR_CANNOT_CONNECT_DB]\n", kTypeError);
        outcome.Append(keys.connectionErrorMessage);
    } else if (IsExactly(keys.databaseExists, u"0")) {
        outcome.Set(u"[STR_DB_NOT_EXIST]", kTypeError);
    } else if (IsExactly(keys.accessSuccess, u"0")) {
        outcome.Set(u"[STR_CANNOT_ACCESS_DB]\n", kTypeError);
        outcome.Append(keys.accessErrorMessage);
    } else if (keys.missingPermissions[0] != 0) {
        outcome.Set(u"[STR_ADD_DB_PERMISSIONS]\n", kTypeError);
        outcome.Append(keys.missingPermissions);
    } else if (button) {
        outcome.Set(u"[STR_DB_CONNECTION_OK]", kTypeMessage);
    } else {
        outcome.Set(u"", kTypeNone);
    }
}

}  // namespace kel
