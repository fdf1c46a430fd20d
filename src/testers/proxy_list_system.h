// Reading the system's HTTP proxy.
#pragma once

#include <windows.h>
#include <msi.h>

#include "runtime/handles.h"
#include "testers/proxy_list.h"

namespace kel::net {

// The proxy-server text the system allocated; the proxy read from it
// points into it.
using SystemProxyText = GlobalMemory<LPWSTR>;

// The direct flag and the HTTP proxy of the default connection, read into
// text; on a failed query logs "InternetQueryOption error %u" and gives
// neither.
void QuerySystemHttpProxy(MSIHANDLE install, SystemProxyText& text, SystemHttpProxy& proxy);

}  // namespace kel::net
