// The decisions of the SMTP test mail: the mail tester's command line and
// the outcome table.
#pragma once

#include <cstddef>
#include <cstdint>

#include "testers/command_line.h"
#include "testers/test_outcome.h"

namespace kel {

constexpr size_t kMailCommandChars = 1560;
// " -l " user " -d " password, both in their quoted form at worst: a cut
// inside a quoted value here would pull the rest of the line into it.
constexpr size_t kMailLoginChars = 2 * (4 + kQuotedValueChars);

// The test's inputs, each read by name from its property ("SMTP_FROM" into
// from, ...; mail_test.cpp), 259 characters at most.
struct MailTestSettings {
    char16_t tester[kPathChars] = {};
    char16_t address[kPathChars] = {};
    char16_t port[kPathChars] = {};
    char16_t ssl[kPathChars] = {};
    char16_t user[kPathChars] = {};
    char16_t password[kPathChars] = {};
    char16_t from[kPathChars] = {};
    char16_t email[kPathChars] = {};
    char16_t folder[kPathChars] = {};  // without its trailing separator
};

// "SMTP_SSL" equals "Yes" without regard to case.
bool IsSslOn(const char16_t* ssl);

// The mail tester's command line and the copy that may be logged (the
// password starred in every form it stands there), both of
// kMailCommandChars. Typed values stand as one argument each: quoted by the
// Windows argument rules when empty or holding a blank, tab or quote.
// False when the line did not fit and was cut: it must not be run.
bool BuildMailCommandLine(const MailTestSettings& in, const char16_t* resultPath, char16_t* line, char16_t* logged);

// "SendSuccess" is exactly "1".
bool MailWasSent(const char16_t* sendSuccess);

// The outcome table; failureMessage is used only when the mail was not sent.
void DecideMailTest(uint32_t error, const char16_t* systemText, const char16_t* sendSuccess,
                    const char16_t* failureMessage, TestOutcome& outcome);

}  // namespace kel
