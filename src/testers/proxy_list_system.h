// Reading the system's HTTP proxy.
#pragma once

#include <windows.h>
#include <msi.h>

#include "testers/proxy_list.h"

namespace kel::net {

// The proxy-server text the system allocated, freed with GlobalFree when
// this goes; the proxy read from it points into it.
class SystemProxyText {
public:
    SystemProxyText() = default;
    ~SystemProxyText() {
        if (text_) GlobalFree(text_);
    }
    SystemProxyText(const SystemProxyText&) = delete;
    SystemProxyText& operator=(const SystemProxyText&) = delete;
    void Take(LPWSTR text) { text_ = text; }
    LPWSTR Get() const { return text_; }

private:
    LPWSTR text_ = nullptr;
};

// The direct flag and the HTTP proxy of the default connection, read into
// text; on a failed query logs "InternetQueryOption error %u" and gives
// neither.
void QuerySystemHttpProxy(MSIHANDLE install, SystemProxyText& text, SystemHttpProxy& proxy);

}  // namespace kel::net
