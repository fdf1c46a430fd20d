#include "testers/internet_test_flow.h"

namespace kel::net {

void RunConnectionTest(const SystemHttpProxy& proxy, const ConnectionTestSteps& steps) {
    char16_t line[kLogChars];
    ProxySettings settings;
    const char16_t* result = u"0";

    bool connected = false;
    if (proxy.host[0] != 0) {
        CernProxySettings(proxy, settings);
        uint32_t error = steps.download(steps.context, settings);
        if (error == 0) {
            steps.setProperty(steps.context, u"PROXY_TYPE", u"ProxyCern");
            steps.setProperty(steps.context, u"PROXY_ADDRESS", proxy.host);
            steps.setProperty(steps.context, u"PROXY_PORT", proxy.port);
            connected = true;
        } else {
            StringCchPrintfW(line, kLogChars, u"HttpGet %s:%u returned %u", settings.host,
                             static_cast<uint32_t>(settings.port), error);
            steps.log(steps.context, line);
        }
    }
    if (!connected && proxy.direct) {
        DirectProxySettings(settings);
        uint32_t error = steps.download(steps.context, settings);
        if (error == 0) {
            connected = true;
        } else {
            StringCchPrintfW(line, kLogChars, u"HttpGet returned %u", error);
            steps.log(steps.context, line);
        }
    }
    if (connected) result = u"1";
    steps.setProperty(steps.context, u"TEST_CONNECTION", result);
}

}  // namespace kel::net
