// Downloads through the maker's download module "ulvDldS.dll", loaded for
// each download and unloaded again.
#pragma once

#include <windows.h>

#include "testers/proxy_list.h"

namespace kel::net {

// The status the module must report for a downloaded file.
constexpr DWORD kHttpStatusOk = 200;

// Downloads url into localPath through the module at modulePath with the
// given proxy and login. The module is loaded only from a full path, its
// own imports only from its folder and the system folder
// (programs/module_load.h). 0 when the file came with HTTP status 200;
// ERROR_BAD_PATHNAME for a module path that is not a full one (nothing is
// loaded), the load error, ERROR_PROC_NOT_FOUND for a missing export, the
// module's error, or ERROR_INVALID_DATA for another status.
DWORD DownloadUrlToFile(const char16_t* localPath, const char16_t* modulePath, const char16_t* url,
                        const ProxySettings& settings);

}  // namespace kel::net
