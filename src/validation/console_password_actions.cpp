// The console password dialog: the policy check and the salted hash.
#include "codec/md5.h"
#include "runtime/action.h"
#include "runtime/session.h"
#include "validation/console_password.h"

using namespace kel;

KEL_ACTION(kelCheckPasswordMsi) {
    char16_t password[kPathChars];
    GetProperty(install, u"CONSOLE_PASSWORD", password);
    char16_t verdict[kPasswordVerdictChars];
    ConsolePasswordVerdict(password, verdict, kPasswordVerdictChars);
    SecureZeroMemory(password, sizeof password);
    SetProperty(install, u"CONSOLE_PASSWORD_CHECK", verdict);
    return ERROR_SUCCESS;
}

KEL_ACTION(kelHashPasswordMsi) {
    char16_t password[kPathChars] = {};
    GetProperty(install, u"CONSOLE_PASSWORD", password);
    char16_t hash[kDigestTextChars];
    ConsolePasswordHash(password, hash);
    SecureZeroMemory(password, sizeof password);
    SetProperty(install, u"CONSOLE_PASSWORD_HASH", hash);
    return ERROR_SUCCESS;
}
