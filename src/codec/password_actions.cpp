// The proxy password in its encoded form, before it is passed on.
#include "codec/password.h"
#include "runtime/action.h"
#include "runtime/session.h"

using namespace kel;

namespace {

// Room for the longest value a property read gives: never cut inside the
// base64 text.
constexpr size_t kEncodedPasswordChars = EncodedPasswordChars(kPathChars - 1);

}  // namespace

KEL_ACTION(kelEncodePasswordMsi) {
    char16_t password[kPathChars];
    GetProperty(install, u"PROXY_PASSWORD", password);
    char16_t encoded[kEncodedPasswordChars];
    const UINT status = pwdEncode(encoded, password);
    SetProperty(install, u"PROXY_PASSWORD", encoded);
    SecureZeroMemory(password, sizeof password);
    SecureZeroMemory(encoded, sizeof encoded);
    return status;
}
