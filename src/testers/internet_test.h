// The internet connection test after the system proxy has been read.
#pragma once

#include <windows.h>
#include <msi.h>

#include "testers/proxy_list.h"

namespace kel::net {

// Downloads the test URL through the download module of "AI_ULVDLDS.DLL"
// into "KelInst_DIR" + "test.http", through proxy and then, where allowed,
// directly; sets the properties and deletes the downloaded file.
void TestConnection(MSIHANDLE install, const SystemHttpProxy& proxy);

}  // namespace kel::net
