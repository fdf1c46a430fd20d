#include "validation/settings_checks.h"

#include "text/text.h"
#include "validation/grammar.h"

namespace kel {

namespace {

// An empty value is not checked and passes.
bool FailsEmail(const char16_t* value) { return value[0] != 0 && !IsEmailAddress(View(value)); }
bool FailsHost(const char16_t* value) { return value[0] != 0 && !IsHostName(View(value), 1); }
bool FailsPort(const char16_t* value) { return value[0] != 0 && !IsPort(View(value)); }

void EmailToken(const char16_t* value, char16_t* verdict, size_t cch) {
    StringCchPrintfW(verdict, cch, u"[STR_EMAIL_ADDRESS_INVALID|%s]", value);
}

}  // namespace

void SmtpSettingsVerdict(const SmtpSettings& settings, char16_t* verdict, size_t cch) {
    verdict[0] = 0;
    if (FailsEmail(settings.email)) {
        EmailToken(settings.email, verdict, cch);
    } else if (FailsHost(settings.address)) {
        StringCchCopyW(verdict, cch, u"[STR_SMTP_ADDRESS_INVALID]");
    } else if (FailsPort(settings.port)) {
        StringCchCopyW(verdict, cch, u"[STR_SMTP_PORT_INVALID]");
    } else if (FailsEmail(settings.from)) {
        EmailToken(settings.from, verdict, cch);
    }
}

void ProxySettingsVerdict(const ProxySettings& settings, char16_t* verdict, size_t cch) {
    verdict[0] = 0;
    if (FailsHost(settings.address)) {
        StringCchCopyW(verdict, cch, u"[STR_PROXY_ADDRESS_INVALID]");
    } else if (FailsPort(settings.port)) {
        StringCchCopyW(verdict, cch, u"[STR_PROXY_PORT_INVALID]");
    }
}

}  // namespace kel
