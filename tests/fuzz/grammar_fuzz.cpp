// The input grammars and the settings verdicts over any text: they answer
// without reading past their input, and the verdicts stay in their buffers.
#include <vector>

#include "codec/md5.h"
#include "fuzz_input.h"
#include "validation/console_password.h"
#include "validation/grammar.h"
#include "validation/settings_checks.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    kelfuzz::Input in(data, size);
    const unsigned labels = in.Byte() % 4;
    const std::u16string a = in.Text(), b = in.Text(), c = in.Text(), d = in.Text();

    // Exactly sized copies so that a read one past the view is seen.
    std::vector<char16_t> exact(a.begin(), a.end());
    const std::u16string_view view(exact.data(), exact.size());
    kel::IsHostName(view, labels);
    const bool email = kel::IsEmailAddress(view);
    if (email) kelfuzz::Check(a.find(u'@') != std::u16string::npos, "an address has an @");
    const bool port = kel::IsPort(view);
    const long number = kel::ToLong32(view);
    kelfuzz::Check(port == (number >= 1 && number <= 65535), "a port is a number in 1..65535");

    char16_t verdict[kel::kVerdictChars];
    kel::SmtpSettingsVerdict({a.c_str(), b.c_str(), c.c_str(), d.c_str()}, verdict, kel::kVerdictChars);
    kel::ProxySettingsVerdict({a.c_str(), b.c_str()}, verdict, kel::kVerdictChars);

    const std::u16string password = a.substr(0, 259);
    char16_t passwordVerdict[kel::kPasswordVerdictChars];
    kel::ConsolePasswordVerdict(password.c_str(), passwordVerdict, kel::kPasswordVerdictChars);
    kelfuzz::Check(passwordVerdict[0] == 0 || passwordVerdict[0] == u'[', "tokens or nothing");
    char16_t hash[kel::kDigestTextChars];
    kel::ConsolePasswordHash(password.c_str(), hash);
    return 0;
}
