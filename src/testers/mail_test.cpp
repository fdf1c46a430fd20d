// kelSendTestMailMsi: a test mail through the mail tester, run hidden.
#include "files/path_text.h"
#include "programs/process_host.h"
#include "runtime/action.h"
#include "runtime/session.h"
#include "testers/mail_test_rules.h"
#include "testers/tester_runner.h"

using namespace kel;

namespace {

void ReadMailTestSettings(MSIHANDLE install, MailTestSettings& in) {
    GetProperty(install, u"AI_ZARVO.KEL.EMAILTEST.EXE", in.tester);
    GetProperty(install, u"SMTP_ADDRESS", in.address);
    GetProperty(install, u"SMTP_PORT", in.port);
    GetProperty(install, u"SMTP_SSL", in.ssl);
    GetProperty(install, u"SMTP_USER", in.user);
    GetProperty(install, u"SMTP_PASSWORD", in.password);
    GetProperty(install, u"SMTP_FROM", in.from);
    GetProperty(install, u"SMTP_EMAIL", in.email);
    GetProperty(install, u"KelInst_DIR", in.folder);
    RemoveTrailingSeparator(in.folder);
}

}  // namespace

KEL_ACTION(kelSendTestMailMsi) {
    MailTestSettings in;
    ReadMailTestSettings(install, in);

    char16_t resultPath[kPathChars] = {};
    // A tester that is not named by a full path is not looked for: the test cannot be made.
    DWORD error = AcceptsFullPath(install, u"AI_ZARVO.KEL.EMAILTEST.EXE", in.tester)
                      ? PrepareResultFile(install, in.folder, resultPath)
                      : ERROR_BAD_PATHNAME;
    if (error == ERROR_SUCCESS) {
        char16_t line[kMailCommandChars], logged[kMailCommandChars];
        // A cut line would lose its last options or name another result file.
        bool whole = BuildMailCommandLine(in, resultPath, line, logged);
        // No folder of its own: the installer's current folder applies.
        error = RunProgram(install, ProgramLine(line).LoggedAs(logged).Cut(!whole));
    }

    char16_t sendSuccess[kFlagChars] = {}, failureMessage[kDataChars] = {};
    char16_t systemText[kSystemTextChars] = {};
    if (error == ERROR_SUCCESS) {
        const TesterSecrets secrets{{View(in.password)}};
        ReadTesterKey(install, resultPath, secrets, u"SendSuccess", sendSuccess);
        if (!MailWasSent(sendSuccess)) {
            ReadTesterKey(install, resultPath, secrets, u"FailureMessage", failureMessage);
        }
    } else {
        SystemErrorText(error, systemText);
    }
    TestOutcome outcome;
    DecideMailTest(error, systemText, sendSuccess, failureMessage, outcome);
    return FinishTest(install, resultPath, u"SmtpTestResult", u"SmtpTestResultType", outcome);
}
