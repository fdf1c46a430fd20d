// Verdicts of the mail and proxy settings checks: empty when every value
// passes, otherwise the token of the first value that fails.
#pragma once

#include <cstddef>

namespace kel {

// The largest verdict: the e-mail token around a 259-character value.
constexpr size_t kVerdictChars = 300;

struct SmtpSettings {
    const char16_t* email;
    const char16_t* address;
    const char16_t* port;
    const char16_t* from;
};

struct ProxySettings {
    const char16_t* address;
    const char16_t* port;
};

void SmtpSettingsVerdict(const SmtpSettings& settings, char16_t* verdict, size_t cch);
void ProxySettingsVerdict(const ProxySettings& settings, char16_t* verdict, size_t cch);

}  // namespace kel
