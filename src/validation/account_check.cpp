#include "validation/account_check.h"

namespace kel {

void SplitAccountName(const char16_t* user, AccountName& name) {
    const std::u16string_view text = View(user);
    size_t slash = text.find(u'\\');
    if (slash == std::u16string_view::npos) {
        StringCchCopyW(name.domain, kPathChars, u".");
        StringCchCopyW(name.account, kPathChars, user);
    } else {
        StringCchCopyNW(name.domain, kPathChars, user, slash);
        StringCchCopyW(name.account, kPathChars, user + slash + 1);
    }
}

void CheckAccount(const char16_t* user, const char16_t* password, LogonAttempt& logon, LogSink& log,
                  char16_t* verdict, size_t cch) {
    AccountName name;
    SplitAccountName(user, name);
    uint32_t error = logon.Logon(name.account, name.domain, password);
    if (error == 0) {
        StringCchCopyW(verdict, cch, u"");
        return;
    }
    char16_t line[kLogChars];
    StringCchPrintfW(line, kLogChars, u"LogonUser %s, %s error %u", name.account, name.domain, error);
    log.Log(line);
    StringCchCopyW(verdict, cch,
                   error == kErrorLogonTypeNotGranted ? u"[STR_LOGON_AS_SERVICE]" : u"[STR_BAD_USER_PASSWORD]");
}

}  // namespace kel
