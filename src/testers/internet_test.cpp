// The internet connection test: the system proxy first, then direct.
#include "files/own_place.h"
#include "programs/process_host.h"
#include "runtime/action.h"
#include "runtime/session.h"
#include "testers/download_module.h"
#include "testers/internet_test.h"
#include "testers/internet_test_flow.h"
#include "testers/proxy_list_system.h"
#include "text/wide.h"

using namespace kel;
using namespace kel::net;

namespace {

// The download module and the installer session as the test sees them.
class Installer final : public ConnectionTestHost {
public:
    Installer(MSIHANDLE install, const char16_t* modulePath, const char16_t* localPath)
        : install_(install), modulePath_(modulePath), localPath_(localPath) {}

    uint32_t Download(const ProxySettings& settings) override {
        return DownloadUrlToFile(localPath_, modulePath_, kConnectionTestUrl, settings);
    }
    void SetProperty(const char16_t* name, const char16_t* value) override {
        kel::SetProperty(install_, name, value);
    }
    void Log(const char16_t* text) override { LogText(install_, text); }

private:
    MSIHANDLE install_;
    const char16_t* modulePath_;
    const char16_t* localPath_;
};

}  // namespace

void kel::net::TestConnection(MSIHANDLE install, const SystemHttpProxy& proxy) {
    char16_t modulePath[kPathChars], folder[kPathChars], localPath[kPathChars];
    GetProperty(install, u"AI_ULVDLDS.DLL", modulePath);
    GetProperty(install, u"KelInst_DIR", folder);
    // The folder comes with its trailing separator. Cut, the path would name
    // another file, which the download would write and the end delete: the
    // test is not made, and counts as failed.
    if (StringCchPrintfW(localPath, kPathChars, u"%stest.http", folder) != kSOk) {
        RefuseCutPath(install, u"DownloadFile %s error %u", localPath);
        kel::SetProperty(install, u"TEST_CONNECTION", u"0");
        return;
    }

    // A module that is not named by a full path is not loaded (DownloadUrlToFile):
    // each download then fails with ERROR_BAD_PATHNAME, logged as a load error is.
    AcceptsFullPath(install, u"AI_ULVDLDS.DLL", modulePath);
    Installer installer(install, modulePath, localPath);
    RunConnectionTest(proxy, installer);
    DeleteOwnFile(localPath, false);
}

KEL_ACTION(kelTestConnectionMsi) {
    // The property is the test's memory: once it holds an answer, the
    // installation does not test again.
    char16_t tested[kTestConnectionChars];
    GetProperty(install, u"TEST_CONNECTION", tested);
    if (tested[0] != 0) return ERROR_SUCCESS;

    SystemProxyText text;
    SystemHttpProxy proxy;
    QuerySystemHttpProxy(install, text, proxy);
    TestConnection(install, proxy);
    return ERROR_SUCCESS;
}
