// Reading the system's HTTP proxy.
#pragma once

#include <windows.h>
#include <msi.h>

#include "testers/proxy_list.h"

namespace kel::net {

// The direct flag and the HTTP proxy of the default connection; on a
// failed query logs "InternetQueryOption error %u" and gives neither.
void QuerySystemHttpProxy(MSIHANDLE install, SystemHttpProxy& proxy);

}  // namespace kel::net
