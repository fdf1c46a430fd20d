// The mail and proxy settings checks of the dialogs.
#include "runtime/action.h"
#include "runtime/session.h"
#include "validation/settings_checks.h"

using namespace kel;

KEL_ACTION(kelCheckSMTPSettingsMsi) {
    char16_t email[kPathChars], address[kPathChars], port[kPathChars], from[kPathChars];
    GetProperty(install, u"SMTP_EMAIL", email);
    GetProperty(install, u"SMTP_ADDRESS", address);
    GetProperty(install, u"SMTP_PORT", port);
    GetProperty(install, u"SMTP_FROM", from);

    char16_t verdict[kVerdictChars];
    SmtpSettingsVerdict({email, address, port, from}, verdict, kVerdictChars);
    SetProperty(install, u"SMTP_SETTINGS_CHECK", verdict);
    return ERROR_SUCCESS;
}

KEL_ACTION(kelCheckProxySettingsMsi) {
    char16_t address[kPathChars], port[kPathChars];
    GetProperty(install, u"PROXY_ADDRESS", address);
    GetProperty(install, u"PROXY_PORT", port);

    char16_t verdict[kVerdictChars];
    ProxySettingsVerdict({address, port}, verdict, kVerdictChars);
    SetProperty(install, u"PROXY_SETTINGS_CHECK", verdict);
    return ERROR_SUCCESS;
}
