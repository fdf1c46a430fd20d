// The services' account check: a service logon with the account and
// password typed by the user, and why it failed.
#pragma once

#include <cstddef>
#include <cstdint>

#include "runtime/log_sink.h"
#include "runtime/windows_values.h"
#include "text/text.h"

namespace kel {

struct AccountName {
    char16_t domain[kPathChars];
    char16_t account[kPathChars];
};

// "domain\account" splits at the first "\"; a name without one is an
// account of the local computer (".").
void SplitAccountName(const char16_t* user, AccountName& name);

// The system's logon as the check tries it.
class LogonAttempt {
public:
    // Tries a service logon; 0 or the logon's Windows error code.
    virtual uint32_t Logon(const char16_t* account, const char16_t* domain, const char16_t* password) = 0;

protected:
    ~LogonAttempt() = default;
};

// Runs the check and puts the verdict into verdict (capacity cch): empty
// when the logon works, "[STR_LOGON_AS_SERVICE]" for 1385,
// "[STR_BAD_USER_PASSWORD]" for any other error. A refusal is logged with
// account, domain and code; the password never reaches the log.
void CheckAccount(const char16_t* user, const char16_t* password, LogonAttempt& logon, LogSink& log,
                  char16_t* verdict, size_t cch);

}  // namespace kel
