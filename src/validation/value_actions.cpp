// The single-value actions of the dialogs: the services' account, a folder
// path, a URL for a link, the machine's name, the start time and the exit
// page's address note.
#include <shlwapi.h>

#include "config_files/install_params.h"
#include "config_files/versions.h"
#include "files/file_time.h"
#include "files/key_value.h"
#include "runtime/action.h"
#include "runtime/handles.h"
#include "runtime/session.h"
#include "text/wide.h"
#include "validation/account_check.h"
#include "validation/machine_name.h"
#include "validation/path_checks.h"
#include "validation/url_encoding.h"

using namespace kel;

namespace {

constexpr size_t kDriveListChars = 1024;
constexpr size_t kVersionChars = 100;
// Upgrades from this version or an older one change the console's address.
constexpr const char16_t* kAddressChangeVersion = u"1.1.132.15";

// The system's service logon as the account check tries it.
class ServiceLogon final : public LogonAttempt {
public:
    uint32_t Logon(const char16_t* account, const char16_t* domain, const char16_t* password) override {
        KernelHandle token;
        if (!LogonUserW(W(account), W(domain), W(password), LOGON32_LOGON_SERVICE, LOGON32_PROVIDER_DEFAULT,
                        token.Out())) {
            return GetLastError();
        }
        return ERROR_SUCCESS;
    }
};

}  // namespace

KEL_ACTION(kelCheckKelAccountMsi) {
    char16_t user[kPathChars], password[kPathChars];
    GetProperty(install, u"KelUser", user);
    GetProperty(install, u"KelPassword", password);

    char16_t verdict[kPathChars];
    ServiceLogon logon;
    SessionLog log(install);
    CheckAccount(user, password, logon, log, verdict, kPathChars);
    SecureZeroMemory(password, sizeof password);
    SetProperty(install, u"KEL_ACCOUNT_CHECK", verdict);
    return ERROR_SUCCESS;
}

KEL_ACTION(kelCheckPathMsi) {
    char16_t path[kDataChars];
    GetDeferredData(install, path);

    char16_t drives[kDriveListChars] = {};
    SetLastError(ERROR_SUCCESS);
    DWORD length = GetLogicalDriveStringsW(kDriveListChars, W(drives));
    // Without the list (the call failed or wanted more room) the drive is not checked.
    bool listed = length < kDriveListChars && !(length == 0 && GetLastError() != ERROR_SUCCESS);
    bool valid = IsValidFolderPath(path, listed ? drives : nullptr);
    SetProperty(install, u"ActionResult", valid ? u"True" : u"False");
    return ERROR_SUCCESS;
}

KEL_ACTION(kelEncodeUrlMsi) {
    char16_t url[kUrlChars];
    GetProperty(install, u"UrlToEncode", url);

    // Latin-1 letters stay out of the platform's escaping, so that every
    // character beyond ASCII ends up in its UTF-8 form.
    Latin1Shield shield;
    ShieldLatin1(url, shield);
    char16_t escaped[kEscapedUrlChars] = {};
    DWORD escapedChars = kEscapedUrlChars;
    // The result is not looked at: the platform decides what it escapes.
    UrlEscapeW(W(url), W(escaped), &escapedChars, URL_ESCAPE_PERCENT);
    escaped[kEscapedUrlChars - 1] = 0;
    UnshieldLatin1(escaped, shield);

    char16_t encoded[kEncodedUrlChars];
    PercentEncodeNonAscii(escaped, encoded, kEncodedUrlChars);
    SetProperty(install, u"EncodedUrl", encoded);
    return ERROR_SUCCESS;
}

KEL_ACTION(kelGetComputerFQDNMsi) {
    char16_t name[kPathChars] = {};
    DWORD size = kPathChars;
    if (!GetComputerNameExW(ComputerNameDnsFullyQualified, W(name), &size)) {
        LogLine(install, u"GetComputerNameEx error %u", static_cast<unsigned>(GetLastError()));
        return ERROR_SUCCESS;
    }
    LowerAsciiLetters(name);
    SetProperty(install, u"COMPUTER_FQDN", name);
    return ERROR_SUCCESS;
}

KEL_ACTION(kelInit2Msi) {
    FILETIME now;
    GetSystemTimeAsFileTime(&now);
    char16_t text[kPathChars];
    StringCchPrintfW(text, kPathChars, u"%I64u", static_cast<unsigned long long>(FileTimeValue(now)));
    SetProperty(install, u"START_TIME", text);
    return ERROR_SUCCESS;
}

KEL_ACTION(kelInitExitPageMsi) {
    char16_t oldProducts[kPathChars];
    GetProperty(install, u"OLDPRODUCTS", oldProducts);
    if (oldProducts[0] == 0) return ERROR_SUCCESS;

    char16_t folder[kPathChars], path[kPathChars];
    GetProperty(install, u"Pellary_DIR", folder);
    InstallParamsPath(folder, path);
    char16_t previous[kVersionChars];
    ReadKeyValue(u"PreviousVersion", path, u"0.0.0.0", previous, kVersionChars);
    bool changed = CompareVersion(previous, kAddressChangeVersion) <= 0;
    SetProperty(install, u"URL_CHANGED", changed ? u"True" : u"False");
    return ERROR_SUCCESS;
}
