#include "testers/internet_test_flow.h"

namespace kel::net {

void RunConnectionTest(const SystemHttpProxy& proxy, ConnectionTestHost& host) {
    char16_t line[kLogChars];
    ProxySettings settings;
    const char16_t* result = u"0";

    bool connected = false;
    if (proxy.host[0] != 0) {
        CernProxySettings(proxy, settings);
        uint32_t error = host.Download(settings);
        if (error == 0) {
            host.SetProperty(u"PROXY_TYPE", u"ProxyCern");
            host.SetProperty(u"PROXY_ADDRESS", proxy.host);
            host.SetProperty(u"PROXY_PORT", proxy.port);
            connected = true;
        } else {
            StringCchPrintfW(line, kLogChars, u"HttpGet %s:%u returned %u", settings.host,
                             static_cast<uint32_t>(settings.port), error);
            host.Log(line);
        }
    }
    if (!connected && proxy.direct) {
        DirectProxySettings(settings);
        uint32_t error = host.Download(settings);
        if (error == 0) {
            connected = true;
        } else {
            StringCchPrintfW(line, kLogChars, u"HttpGet returned %u", error);
            host.Log(line);
        }
    }
    if (connected) result = u"1";
    host.SetProperty(u"TEST_CONNECTION", result);
}

}  // namespace kel::net
