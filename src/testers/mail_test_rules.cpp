#include "testers/mail_test_rules.h"

namespace kel {

namespace {

constexpr char16_t kTemplate[] = u"\"%s\" -h %s -p %s%s%s -a %s -r %s -o 65001 -t 30 -f \"%s\"";

struct QuotedValue {
    char16_t text[kQuotedValueChars];
    explicit QuotedValue(const char16_t* value) { QuoteArgument(View(value), text, kQuotedValueChars); }
};

}  // namespace

bool IsSslOn(const char16_t* ssl) { return EqualsIgnoreAsciiCase(View(ssl), u"Yes"); }

bool BuildMailCommandLine(const MailTestSettings& in, const char16_t* resultPath, char16_t* line, char16_t* logged) {
    QuotedValue address(in.address), port(in.port), user(in.user), password(in.password), from(in.from),
        email(in.email);
    char16_t escapedResult[kQuotedValueChars];
    EscapeInQuotes(View(resultPath), escapedResult, kQuotedValueChars);
    const char16_t* ssl = IsSslOn(in.ssl) ? u" -s" : u"";
    // The real line and the logged copy differ only in the password they show.
    const auto format = [&](const char16_t* shownPassword, char16_t* out) {
        char16_t login[kMailLoginChars] = {};
        // Without a user name neither "-l" nor "-d" is passed.
        if (in.user[0] != 0) StringCchPrintfW(login, kMailLoginChars, u" -l %s -d %s", user.text, shownPassword);
        // The program's own path is read up to its closing quote, without escapes.
        return StringCchPrintfW(out, kMailCommandChars, kTemplate, in.tester, address.text, port.text, ssl, login,
                                from.text, email.text, escapedResult) == kSOk;
    };
    bool whole = format(password.text, line);
    StarBody(password.text);
    format(password.text, logged);
    MaskSecretForms(logged, View(in.password));
    return whole;
}

bool MailWasSent(const char16_t* sendSuccess) { return IsExactly(sendSuccess, u"1"); }

void DecideMailTest(uint32_t error, const char16_t* systemText, const char16_t* sendSuccess,
                    const char16_t* failureMessage, TestOutcome& outcome) {
    if (error != 0) {
        ComposeCannotTest(u"[STR_CANNOT_TEST_SMTP]", systemText, outcome);
    } else if (MailWasSent(sendSuccess)) {
        outcome.Set(u"[STR_SMTP_TEST_OK]", kTypeMessage);
    } else {
        outcome.Set(u"[STR_SMTP_TEST_FAIL]\n", kTypeError);
        outcome.Append(failureMessage);
    }
}

}  // namespace kel
