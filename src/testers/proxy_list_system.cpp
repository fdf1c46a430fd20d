// The system's HTTP proxy, read from the per-connection internet settings.
#include "testers/proxy_list_system.h"

#include <wininet.h>

#include "runtime/session.h"
#include "text/wide.h"

namespace kel::net {

void QuerySystemHttpProxy(MSIHANDLE install, SystemProxyText& text, SystemHttpProxy& proxy) {
    ReadSystemHttpProxy(0, nullptr, proxy);

    INTERNET_PER_CONN_OPTIONW options[2] = {};
    options[0].dwOption = INTERNET_PER_CONN_PROXY_SERVER;
    options[1].dwOption = INTERNET_PER_CONN_FLAGS;
    INTERNET_PER_CONN_OPTION_LISTW list = {};
    list.dwSize = sizeof list;
    list.pszConnection = nullptr;  // the default connection
    list.dwOptionCount = 2;
    list.pOptions = options;
    DWORD size = sizeof list;
    if (!InternetQueryOptionW(nullptr, INTERNET_OPTION_PER_CONNECTION_OPTION, &list, &size)) {
        LogLine(install, u"InternetQueryOption error %u", static_cast<uint32_t>(GetLastError()));
        return;
    }
    text.Reset(options[0].Value.pszValue);
    ReadSystemHttpProxy(options[1].Value.dwValue, U(text.Get()), proxy);
}

}  // namespace kel::net
