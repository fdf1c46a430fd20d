#include "testers/download_module.h"

#include "codec/password.h"
#include "files/path_text.h"
#include "programs/module_load.h"
#include "runtime/handles.h"
#include "testers/os_layer.h"
#include "text/wide.h"

namespace kel::net {

namespace {

// The module's entry points, all with the Windows calling convention.
using DldInit = DWORD(WINAPI*)(LPCWSTR options);
using DldSetProxy = DWORD(WINAPI*)(LONG type, LPCWSTR host, LONG port);
using DldSetProxyLogin = DWORD(WINAPI*)(DWORD ntlm, LPCWSTR user, LPCWSTR password);
using DldDownloadFile = DWORD(WINAPI*)(LPCWSTR url, LPCWSTR localPath, DWORD flags, DWORD* httpStatus);

// Passed as the third argument of ulvDownloadFile: the module's defaults.
constexpr DWORD kDownloadDefaults = 0xFFFFFFFF;

template <typename F>
F Export(HMODULE module, const char* name) {
    return reinterpret_cast<F>(reinterpret_cast<void*>(GetProcAddress(module, name)));
}

// The module, loaded as LoadFromOwnFolder asks.
class OwnFolderLoader final : public ModuleLoader {
public:
    uint32_t Load(const char16_t* path, uint32_t flags) override {
        module.Reset(LoadLibraryExW(W(path), nullptr, flags));
        return module ? ERROR_SUCCESS : GetLastError();
    }

    ModuleHandle module;
};

}  // namespace

DWORD DownloadUrlToFile(const char16_t* localPath, const char16_t* modulePath, const char16_t* url,
                        const ProxySettings& settings) {
    OsLayerHold osLayer;

    // Only a full path: a bare name or a relative one is looked for in the current folder.
    if (!IsFullFilePath(View(modulePath))) return ERROR_BAD_PATHNAME;
    OwnFolderLoader loader;
    const DWORD loaded = LoadFromOwnFolder(loader, modulePath);
    if (loaded != ERROR_SUCCESS) return loaded;
    const ModuleHandle& module = loader.module;

    auto init = Export<DldInit>(module.Get(), "ulvDldInit");
    auto setProxy = Export<DldSetProxy>(module.Get(), "ulvDldSetProxy");
    auto setLogin = Export<DldSetProxyLogin>(module.Get(), "ulvDldSetProxyLogin");
    auto download = Export<DldDownloadFile>(module.Get(), "ulvDownloadFile");
    if (!init || !setProxy || !setLogin || !download) return ERROR_PROC_NOT_FOUND;

    init(L"");
    setProxy(settings.type, W(settings.host), settings.port);
    if (settings.user[0] != 0) {
        char16_t password[kPathChars];
        pwdDecode(kPathChars, settings.password, password);
        setLogin(settings.ntlm, W(settings.user), W(password));
        SecureZeroMemory(password, sizeof password);
    }

    DWORD status = 0;
    DWORD result = download(W(url), W(localPath), kDownloadDefaults, &status);
    if (result == 0 && status != kHttpStatusOk) result = ERROR_INVALID_DATA;
    return result;
}

}  // namespace kel::net
