// kelSendTestMailMsi: a test mail through the mail tester, run hidden.
#include "runtime/action.h"
#include "runtime/session.h"
#include "runtime/path_text.h"
#include "runtime/process_host.h"
#include "testers/mail_test_rules.h"
#include "testers/tester_runner.h"

using namespace kel;

KEL_ACTION(kelSendTestMailMsi) {
    char16_t tester[kPathChars], address[kPathChars], port[kPathChars], ssl[kPathChars], user[kPathChars],
        password[kPathChars], from[kPathChars], email[kPathChars], folder[kPathChars];
    GetProperty(install, u"AI_ZARVO.KEL.EMAILTEST.EXE", tester);
    GetProperty(install, u"SMTP_ADDRESS", address);
    GetProperty(install, u"SMTP_PORT", port);
    GetProperty(install, u"SMTP_SSL", ssl);
    GetProperty(install, u"SMTP_USER", user);
    GetProperty(install, u"SMTP_PASSWORD", password);
    GetProperty(install, u"SMTP_FROM", from);
    GetProperty(install, u"SMTP_EMAIL", email);
    GetProperty(install, u"KelInst_DIR", folder);
    RemoveTrailingSeparator(folder);

    char16_t resultPath[kPathChars];
    DWORD error = PrepareResultFile(install, folder, resultPath);
    if (error == ERROR_SUCCESS) {
        char16_t line[kMailCommandChars], logged[kMailCommandChars];
        BuildMailCommandLine({tester, address, port, ssl, user, password, from, email}, resultPath, line, logged);
        // No folder of its own: the installer's current folder applies.
        error = RunProgram(install, ProgramLine(line).LoggedAs(logged));
    }

    char16_t sendSuccess[kFlagChars] = {}, failureMessage[kDataChars] = {};
    char16_t systemText[kSystemTextChars] = {};
    if (error == ERROR_SUCCESS) {
        ReadTesterKey(install, resultPath, u"SendSuccess", u"SendSuccess=%s", sendSuccess);
        if (!MailWasSent(sendSuccess)) {
            ReadTesterKey(install, resultPath, u"FailureMessage", u"FailureMessage=%s", failureMessage);
        }
    } else {
        SystemErrorText(error, systemText);
    }
    TestOutcome outcome;
    DecideMailTest(error, systemText, sendSuccess, failureMessage, outcome);
    return FinishTest(install, resultPath, u"SmtpTestResult", u"SmtpTestResultType", outcome);
}
