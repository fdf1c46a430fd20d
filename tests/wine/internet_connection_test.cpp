// The internet connection test and the download routine, with the
// download-module stand-in and the system proxy set where Windows keeps it
// (the per-user internet settings, which Wine's WinINet reads). Each test
// copies the stand-in into a folder of its own beside its scenario.
#include "support/wine_test.h"
#include "testers/download_module.h"
#include "testers/internet_test.h"
#include "testers/internet_test_flow.h"
#include "testers/os_layer.h"
#include "text/wide.h"

using namespace kelt;

namespace {

const wchar_t kInternetSettings[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings";


std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

class Internet : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, kInternetSettings, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                                  &settings_, nullptr),
                  ERROR_SUCCESS);
        savedEnable_ = Read(L"ProxyEnable", &hadEnable_);
        savedServer_ = Read(L"ProxyServer", &hadServer_);
        module_ = temp_ / L"ulvDldS.dll";
        UseModule(L"ulvDldS.dll");
        installDir_ = temp_.Path() + L"\\";
    }
    void TearDown() override {
        Restore(L"ProxyEnable", hadEnable_, savedEnable_);
        Restore(L"ProxyServer", hadServer_, savedServer_);
        RegCloseKey(settings_);
    }

    // The system proxy, as the internet options of Windows store it.
    void SystemProxy(bool enabled, const std::wstring& server) {
        DWORD enable = enabled ? 1 : 0;
        RegSetValueExW(settings_, L"ProxyEnable", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&enable), sizeof enable);
        RegSetValueExW(settings_, L"ProxyServer", 0, REG_SZ, reinterpret_cast<const BYTE*>(server.c_str()),
                       static_cast<DWORD>((server.size() + 1) * sizeof(wchar_t)));
    }

    void UseModule(const std::wstring& fixture) {
        DeleteFileW(module_.c_str());
        ASSERT_TRUE(CopyFileW(BinPath(fixture).c_str(), module_.c_str(), FALSE));
    }
    void Scenario(const std::string& text) { ASSERT_TRUE(WriteBytes(module_ + L".scenario", text)); }
    std::vector<std::string> Record() { return Lines(ReadBytes(module_ + L".record")); }
    void ClearRecord() { DeleteFileW((module_ + L".record").c_str()); }

    void Prepare(Session& s) {
        s.Set(L"AI_ULVDLDS.DLL", module_);
        s.Set(L"KelInst_DIR", installDir_);
    }

    std::string LocalPath() const { return kelh::Utf8(installDir_ + L"test.http"); }
    std::string Url() const { return kelh::Utf8(kel::W(kel::net::kConnectionTestUrl)); }
    std::vector<std::string> DownloadRecord(const std::string& proxy) const {
        return {"load", "init\t", proxy, "download\t" + Url() + "\t" + LocalPath() + "\tFFFFFFFF\t0", "unload"};
    }

    TempFolder temp_;
    std::wstring module_;
    std::wstring installDir_;

private:
    std::vector<BYTE> Read(const wchar_t* name, bool* had) {
        DWORD size = 0;
        *had = RegQueryValueExW(settings_, name, nullptr, nullptr, nullptr, &size) == ERROR_SUCCESS;
        std::vector<BYTE> data(size);
        DWORD type = 0;
        if (*had) RegQueryValueExW(settings_, name, nullptr, &type, data.data(), &size);
        if (*had) types_[name[5] == L'E' ? 0 : 1] = type;
        return data;
    }
    void Restore(const wchar_t* name, bool had, const std::vector<BYTE>& data) {
        if (!had) {
            RegDeleteValueW(settings_, name);
            return;
        }
        RegSetValueExW(settings_, name, 0, types_[name[5] == L'E' ? 0 : 1], data.data(),
                       static_cast<DWORD>(data.size()));
    }

    HKEY settings_ = nullptr;
    bool hadEnable_ = false, hadServer_ = false;
    std::vector<BYTE> savedEnable_, savedServer_;
    DWORD types_[2] = {REG_DWORD, REG_SZ};
};

TEST_F(Internet, ProxySuccessWritesTheProxyPropertiesThenTheResult) {
    SystemProxy(true, L"ftp=f:21;http=p.example:3128");
    Session s;
    Prepare(s);
    EXPECT_EQ(s.Call("kelTestConnectionMsi"), 0u);
    EXPECT_EQ(Record(), DownloadRecord("proxy\t2\tp.example\t3128"));
    const std::vector<std::pair<std::wstring, std::wstring>> expected = {
        {L"PROXY_TYPE", L"ProxyCern"}, {L"PROXY_ADDRESS", L"p.example"}, {L"PROXY_PORT", L"3128"},
        {L"TEST_CONNECTION", L"1"}};
    EXPECT_EQ(s.PropertiesSet(), expected);
    EXPECT_TRUE(s.Logs().empty());
    // The downloaded file lives only during the action.
    EXPECT_FALSE(FileExists(installDir_ + L"test.http"));

    // A second run does nothing.
    ClearRecord();
    EXPECT_EQ(s.Call("kelTestConnectionMsi"), 0u);
    EXPECT_TRUE(s.PropertiesSet().empty());
    EXPECT_TRUE(s.Logs().empty());
    EXPECT_FALSE(FileExists(module_ + L".record"));
}

TEST_F(Internet, AnAnswerAlreadyGivenMeansNoTest) {
    SystemProxy(false, L"");
    Session s;
    Prepare(s);
    s.Set(L"TEST_CONNECTION", L"0");
    EXPECT_EQ(s.Call("kelTestConnectionMsi"), 0u);
    EXPECT_TRUE(s.PropertiesSet().empty());
    EXPECT_TRUE(s.Messages().empty());
    EXPECT_FALSE(FileExists(module_ + L".record"));
}

TEST_F(Internet, WithoutAProxyTheDownloadIsDirect) {
    SystemProxy(false, L"http=p.example:3128");
    Session s;
    Prepare(s);
    EXPECT_EQ(s.Call("kelTestConnectionMsi"), 0u);
    EXPECT_EQ(Record(), DownloadRecord("proxy\t0\t\t80"));
    const std::vector<std::pair<std::wstring, std::wstring>> expected = {{L"TEST_CONNECTION", L"1"}};
    EXPECT_EQ(s.PropertiesSet(), expected);
}

TEST_F(Internet, AFailedProxyDownloadWritesNoProxyProperties) {
    // Wine reports a configured proxy without the direct flag: no second try.
    SystemProxy(true, L"http=p.example:3128");
    Scenario("proxy.result=12029\n");
    Session s;
    Prepare(s);
    EXPECT_EQ(s.Call("kelTestConnectionMsi"), 0u);
    const std::vector<std::pair<std::wstring, std::wstring>> expected = {{L"TEST_CONNECTION", L"0"}};
    EXPECT_EQ(s.PropertiesSet(), expected);
    ASSERT_EQ(s.Logs().size(), 1u);
    EXPECT_EQ(s.Logs()[0], L"HttpGet p.example:3128 returned 12029");
}

TEST_F(Internet, AFailedProxyDownloadFallsBackToADirectOne) {
    // The system allows both (as Windows reports a proxy with its direct
    // flag): two downloads, the second direct.
    Scenario("proxy.result=12029\n");
    kel::net::SystemHttpProxy proxy = {true, u"p.example", u"3128"};
    Session s;
    Prepare(s);
    s.Capture([&] { kel::net::TestConnection(s.Handle(), proxy); });
    std::vector<std::string> record = DownloadRecord("proxy\t2\tp.example\t3128");
    std::vector<std::string> direct = DownloadRecord("proxy\t0\t\t80");
    record.insert(record.end(), direct.begin(), direct.end());
    EXPECT_EQ(Record(), record);
    ASSERT_EQ(s.Logs().size(), 1u);
    EXPECT_EQ(s.Logs()[0], L"HttpGet p.example:3128 returned 12029");
    EXPECT_EQ(s.Get(L"TEST_CONNECTION"), L"1");
    EXPECT_EQ(s.Get(L"PROXY_TYPE"), L"");
    EXPECT_EQ(s.Get(L"PROXY_ADDRESS"), L"");
    EXPECT_FALSE(FileExists(installDir_ + L"test.http"));
}

TEST_F(Internet, AStatusOtherThan200Is13) {
    SystemProxy(false, L"");
    Scenario("direct.status=404\n");
    Session s;
    Prepare(s);
    s.Call("kelTestConnectionMsi");
    ASSERT_EQ(s.Logs().size(), 1u);
    EXPECT_EQ(s.Logs()[0], L"HttpGet returned 13");
    EXPECT_EQ(s.Get(L"TEST_CONNECTION"), L"0");
    // The module wrote the file; the action still removes it.
    EXPECT_FALSE(FileExists(installDir_ + L"test.http"));
}

TEST_F(Internet, AModuleWithoutTheLoginExportIsRefused) {
    SystemProxy(false, L"");
    UseModule(L"ulvDldS_nologin.dll");
    Session s;
    Prepare(s);
    s.Call("kelTestConnectionMsi");
    ASSERT_EQ(s.Logs().size(), 1u);
    EXPECT_EQ(s.Logs()[0], L"HttpGet returned 127");
    EXPECT_EQ(s.Get(L"TEST_CONNECTION"), L"0");
    // Nothing was called, and the module was unloaded again.
    EXPECT_EQ(Record(), (std::vector<std::string>{"load", "unload"}));
}

TEST_F(Internet, AModuleThatCannotBeLoadedGivesTheLoadError) {
    SystemProxy(true, L"p.example:8080");
    DeleteFileW(module_.c_str());
    Session s;
    Prepare(s);
    s.Call("kelTestConnectionMsi");
    ASSERT_EQ(s.Logs().size(), 1u);
    EXPECT_EQ(s.Logs()[0], L"HttpGet p.example:8080 returned 126");
    EXPECT_EQ(s.Get(L"TEST_CONNECTION"), L"0");
}

TEST_F(Internet, AModuleNotNamedByAFullPathIsNeverLoaded) {
    SystemProxy(false, L"");
    // A planted module in the current folder, and one below it.
    TempFolder here;
    ASSERT_TRUE(CopyFileW(BinPath(L"ulvDldS.dll").c_str(), (here / L"kelplant.dll").c_str(), FALSE));
    ASSERT_TRUE(CreateDirectoryW((here / L"sub").c_str(), nullptr));
    ASSERT_TRUE(CopyFileW(BinPath(L"ulvDldS.dll").c_str(), (here / L"sub\\kelplant.dll").c_str(), FALSE));
    CurrentFolder current(here.Path());
    const std::wstring values[] = {L"kelplant.dll", L"sub\\kelplant.dll", L".\\kelplant.dll",
                                   L"C:kelplant.dll", here.Path().substr(2) + L"\\kelplant.dll", L""};
    for (const std::wstring& value : values) {
        Session s;
        Prepare(s);
        s.Set(L"AI_ULVDLDS.DLL", value);
        EXPECT_EQ(s.Call("kelTestConnectionMsi"), 0u);
        EXPECT_EQ(s.Logs(), (std::vector<std::wstring>{L"AI_ULVDLDS.DLL '" + value + L"' refused: not a full path",
                                                       L"HttpGet returned 161"}))
            << kelh::Utf8(value);
        EXPECT_EQ(s.Get(L"TEST_CONNECTION"), L"0");
        EXPECT_FALSE(FileExists(here / L"kelplant.dll.record")) << kelh::Utf8(value);
        EXPECT_FALSE(FileExists(here / L"sub\\kelplant.dll.record")) << kelh::Utf8(value);
    }
}

TEST_F(Internet, TheModulesImportsComeOnlyFromItsOwnFolderAndTheSystemFolder) {
    SystemProxy(false, L"");
    UseModule(L"ulvDldS_dep.dll");
    const std::wstring dependency = BinPath(L"dependency\\kel_dld_dep.dll");
    // The module it imports, planted in the current folder only.
    TempFolder here;
    ASSERT_TRUE(CopyFileW(dependency.c_str(), (here / L"kel_dld_dep.dll").c_str(), FALSE));
    CurrentFolder current(here.Path());
    {
        Session s;
        Prepare(s);
        EXPECT_EQ(s.Call("kelTestConnectionMsi"), 0u);
        EXPECT_EQ(s.Logs(), std::vector<std::wstring>{L"HttpGet returned 126"});
        EXPECT_EQ(s.Get(L"TEST_CONNECTION"), L"0");
        EXPECT_TRUE(Record().empty());
    }
    // Beside the module it is found.
    ASSERT_TRUE(CopyFileW(dependency.c_str(), (temp_ / L"kel_dld_dep.dll").c_str(), FALSE));
    Session s;
    Prepare(s);
    EXPECT_EQ(s.Call("kelTestConnectionMsi"), 0u);
    EXPECT_TRUE(s.Logs().empty());
    EXPECT_EQ(s.Get(L"TEST_CONNECTION"), L"1");
    EXPECT_EQ(Record(), DownloadRecord("proxy\t0\t\t80"));
}

TEST_F(Internet, ALongProxyHostIsCutInTheDownloadRecordOnly) {
    std::wstring host(300, L'h');
    SystemProxy(true, L"http=" + host + L":3128");
    Session s;
    Prepare(s);
    s.Call("kelTestConnectionMsi");
    EXPECT_EQ(Record(), DownloadRecord("proxy\t2\t" + std::string(259, 'h') + "\t3128"));
    EXPECT_EQ(s.Get(L"PROXY_ADDRESS"), host);
    EXPECT_EQ(s.Get(L"PROXY_PORT"), L"3128");
}

TEST_F(Internet, TheFolderWithoutASeparatorIsGluedToTheFileName) {
    SystemProxy(false, L"");
    installDir_ = temp_.Path() + L"\\inst";
    CreateDirectoryW(installDir_.c_str(), nullptr);
    Session s;
    Prepare(s);
    s.Call("kelTestConnectionMsi");
    EXPECT_EQ(Record(), DownloadRecord("proxy\t0\t\t80"));
    EXPECT_EQ(LocalPath(), kelh::Utf8(temp_.Path() + L"\\insttest.http"));
}

TEST_F(Internet, DownloadHandsOverTheDecodedLogin) {
    Scenario("direct.body=downloaded text\n");
    std::wstring local = temp_ / L"file.txt";
    kel::net::ProxySettings settings = {kel::net::kProxyTypeCern, u"p", 81, u"user", u"b?cAB3AA==", 1};
    EXPECT_EQ(kel::net::DownloadUrlToFile(kel::U(local.c_str()), kel::U(module_.c_str()), u"http://x/y", settings), 0u);
    EXPECT_EQ(Record(), (std::vector<std::string>{"load", "init\t", "proxy\t2\tp\t81", "login\t1\tuser\tpw",
                                                  "download\thttp://x/y\t" + kelh::Utf8(local) + "\tFFFFFFFF\t0",
                                                  "unload"}));
    // The scenario's side follows the proxy type given: a proxy answer.
    EXPECT_EQ(ReadBytes(local), "connection test");
}

TEST_F(Internet, DownloadWritesTheFileAndPassesAPlainPasswordOn) {
    Scenario("direct.body=downloaded text\n");
    std::wstring local = temp_ / L"file.txt";
    kel::net::ProxySettings settings = {kel::net::kProxyTypeDirect, u"", 80, u"u", u"plain", 0};
    EXPECT_EQ(kel::net::DownloadUrlToFile(kel::U(local.c_str()), kel::U(module_.c_str()), u"http://x/y", settings), 0u);
    EXPECT_EQ(ReadBytes(local), "downloaded text");
    EXPECT_EQ(Record()[3], "login\t0\tu\tplain");
}

TEST_F(Internet, DownloadResults) {
    kel::net::ProxySettings direct = {kel::net::kProxyTypeDirect, u"", 80, u"", u"", 0};
    std::wstring local = temp_ / L"file.txt";
    const struct {
        std::string scenario;
        DWORD result;
    } cases[] = {
        {"", 0}, {"direct.result=12007\n", 12007}, {"direct.status=404\n", 13}, {"direct.status=0\n", 13},
        {"direct.result=5\ndirect.status=404\n", 5},
    };
    for (const auto& c : cases) {
        Scenario(c.scenario);
        ClearRecord();
        EXPECT_EQ(kel::net::DownloadUrlToFile(kel::U(local.c_str()), kel::U(module_.c_str()), u"http://x/y", direct), c.result)
            << c.scenario;
        EXPECT_EQ(Record().back(), "unload") << c.scenario;
        EXPECT_EQ(kel::OsLayerHolders(), 0) << c.scenario;
    }
    // Not a DLL at all.
    ASSERT_TRUE(WriteBytes(module_, "not a module"));
    EXPECT_EQ(kel::net::DownloadUrlToFile(kel::U(local.c_str()), kel::U(module_.c_str()), u"http://x/y", direct),
              static_cast<DWORD>(ERROR_BAD_EXE_FORMAT));
    EXPECT_EQ(kel::OsLayerHolders(), 0);
}

TEST_F(Internet, TheFirstAcquisitionOfTheOsLayerRepairsSystemRoot) {
    wchar_t saved[MAX_PATH] = L"";
    GetEnvironmentVariableW(L"SystemRoot", saved, MAX_PATH);
    wchar_t windows[MAX_PATH] = L"";
    GetWindowsDirectoryW(windows, MAX_PATH);
    kel::net::ProxySettings direct = {kel::net::kProxyTypeDirect, u"", 80, u"", u"", 0};
    std::wstring local = temp_ / L"file.txt";
    wchar_t now[MAX_PATH];

    // Another acquisition in force: no repair.
    {
        kel::OsLayerHold outer;
        SetEnvironmentVariableW(L"SystemRoot", nullptr);
        kel::net::DownloadUrlToFile(kel::U(local.c_str()), kel::U(module_.c_str()), u"http://x/y", direct);
        EXPECT_EQ(GetEnvironmentVariableW(L"SystemRoot", now, MAX_PATH), 0u);
        EXPECT_EQ(kel::OsLayerHolders(), 1);
    }
    EXPECT_EQ(kel::OsLayerHolders(), 0);

    // The first acquisition repairs it, also when the module is missing.
    kel::net::DownloadUrlToFile(kel::U(local.c_str()), kel::U((temp_ / L"missing.dll").c_str()), u"http://x/y", direct);
    ASSERT_GT(GetEnvironmentVariableW(L"SystemRoot", now, MAX_PATH), 0u);
    EXPECT_STREQ(now, windows);
    EXPECT_EQ(kel::OsLayerHolders(), 0);

    SetEnvironmentVariableW(L"SystemRoot", saved[0] ? saved : nullptr);
}

TEST_F(Internet, LeavesNoHandleOpenAndTheModuleUnloaded) {
    SystemProxy(true, L"http=p.example:3128");
    Scenario("proxy.result=12029\n");
    EXPECT_EQ(InstallerHandlesLeftBy([&](Session& s) {
                  Prepare(s);
                  s.Call("kelTestConnectionMsi");
              }),
              0);
    EXPECT_EQ(KernelHandlesLeftBy([&] {
                  Session s;
                  Prepare(s);
                  s.Call("kelTestConnectionMsi");
              }),
              0);
    EXPECT_EQ(GetModuleHandleW(module_.c_str()), nullptr);
}

}  // namespace
