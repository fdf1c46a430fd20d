// The single-value dialog actions against Wine's logon, drives, URL
// escaping, machine name and clock.
#include <cwctype>

#include "support/wine_test.h"

using namespace kelt;

namespace {

TEST(CheckKelAccount, AnAccountOfNoOneIsRefusedOnWindowsAndGrantedByWine) {
    // Wine's LogonUserW grants every logon (a fake token); Windows refuses an
    // account it does not know, a bad user or password. The other refusals
    // are decided in the core.
    const struct {
        const wchar_t* user;
        std::wstring account, domain;
    } cases[] = {{L"keltest-nobody", L"keltest-nobody", L"."}, {L"KELTEST\\nobody", L"nobody", L"KELTEST"}};
    for (const auto& c : cases) {
        Session s;
        s.Set(L"KEL_ACCOUNT_CHECK", L"[STR_LOGON_AS_SERVICE]");
        s.Set(L"KelUser", c.user);
        s.Set(L"KelPassword", L"Pa55-word");
        EXPECT_EQ(s.Call("kelCheckKelAccountMsi"), 0u);
        EXPECT_EQ(s.Get(L"KEL_ACCOUNT_CHECK"), OnWine() ? L"" : L"[STR_BAD_USER_PASSWORD]") << kelh::Utf8(c.user);
        EXPECT_EQ(s.Logs().size(), OnWine() ? 0u : 1u);
        EXPECT_EQ(LogsContain(s, L"LogonUser " + c.account + L", " + c.domain + L" error "), !OnWine());
        EXPECT_FALSE(LogsContain(s, L"Pa55-word"));
        ASSERT_EQ(s.PropertiesSet().size(), 1u);
        EXPECT_EQ(s.PropertiesSet()[0].first, L"KEL_ACCOUNT_CHECK");
    }
}

// A drive letter that the system does not list.
wchar_t MissingDrive() {
    wchar_t drives[1024] = {};
    GetLogicalDriveStringsW(1024, drives);
    for (wchar_t letter = L'Y'; letter > L'D'; --letter) {
        bool listed = false;
        for (const wchar_t* root = drives; *root; root += wcslen(root) + 1) {
            if (towupper(root[0]) == letter) listed = true;
        }
        if (!listed) return letter;
    }
    return 0;
}

TEST(CheckPath, LocalAndUncPathsAgainstTheRealDrives) {
    wchar_t missing = MissingDrive();
    ASSERT_NE(missing, 0);
    std::wstring absent = std::wstring(1, missing) + L":\\Data";
    struct Case {
        std::wstring path, result;
    } cases[] = {
        {L"C:", L"True"}, {L"c:\\", L"True"}, {L"z:\\tmp\\Kel Data.1\\", L"True"}, {absent, L"False"},
        {L"C:Program", L"False"}, {L"C:\\a\\\\b", L"False"}, {L"C:\\a/b", L"False"}, {L"C:\\a*", L"False"},
        {L"\\\\server\\share", L"True"}, {L"\\\\server\\", L"False"}, {L"\\\\server", L"False"}, {L"", L"False"},
    };
    for (const Case& c : cases) {
        Session s;
        s.SetData(c.path);
        EXPECT_EQ(s.Call("kelCheckPathMsi"), 0u);
        EXPECT_EQ(s.Get(L"ActionResult"), c.result) << kelh::Utf8(c.path);
    }
    // 1,023 characters are read and checked; the 1,024th is not.
    std::wstring long_ = L"C:";
    while (long_.size() < 1023) long_ += L"\\d";
    long_.resize(1023);
    if (long_.back() == L'\\') long_.back() = L'x';
    Session s;
    s.SetData(long_ + L"*");
    s.Call("kelCheckPathMsi");
    EXPECT_EQ(s.Get(L"ActionResult"), L"True");
}

TEST(EncodeUrl, NonAsciiCharactersBecomeUtf8Triples) {
    struct Case {
        std::wstring url, encoded;
    } cases[] = {
        {L"https://h.example/console", L"https://h.example/console"},
        {L"http://h/caf\u00e9", L"http://h/caf%C3%A9"},
        {L"http://h/\u4e2d", L"http://h/%E4%B8%AD"},
        {L"http://h/\U0001F600", L"http://h/%F0%9F%98%80"},
        {L"http://h/\u00e9\u4e2d\U0001F600?q=\u00ff", L"http://h/%C3%A9%E4%B8%AD%F0%9F%98%80?q=%C3%BF"},
        {L"http://h/a b%", L"http://h/a%20b%25"},
        {L"", L""},
    };
    for (const Case& c : cases) {
        Session s;
        s.Set(L"UrlToEncode", c.url);
        EXPECT_EQ(s.Call("kelEncodeUrlMsi"), 0u);
        EXPECT_EQ(s.Get(L"EncodedUrl"), c.encoded) << kelh::Utf8(c.url);
    }
}

TEST(EncodeUrl, LongUrlsOfWideCharactersAreCutSafely) {
    // 259 units of four-byte characters: 129 pairs are read, the half pair is not.
    std::wstring pairs;
    while (pairs.size() < 300) pairs += L"\U0001F600";
    Session s;
    s.Set(L"UrlToEncode", pairs);
    s.Call("kelEncodeUrlMsi");
    std::wstring expected;
    for (int k = 0; k < 129; ++k) expected += L"%F0%9F%98%80";
    EXPECT_EQ(s.Get(L"EncodedUrl"), expected);
    // Three-byte characters fill the result, which is cut at 1,559 characters.
    s.Set(L"UrlToEncode", std::wstring(259, L'\u4e2d'));
    s.Call("kelEncodeUrlMsi");
    EXPECT_EQ(s.Get(L"EncodedUrl").size(), 1559u);
}

TEST(GetComputerFqdn, TheSystemsNameInLowerCase) {
    wchar_t name[260] = {};
    DWORD size = 260;
    ASSERT_TRUE(GetComputerNameExW(ComputerNameDnsFullyQualified, name, &size));
    std::wstring lower = name;
    for (wchar_t& c : lower) {
        if (c >= L'A' && c <= L'Z') c = static_cast<wchar_t>(c - L'A' + L'a');
    }
    Session s;
    EXPECT_EQ(s.Call("kelGetComputerFQDNMsi"), 0u);
    EXPECT_EQ(s.Get(L"COMPUTER_FQDN"), lower);
    EXPECT_FALSE(lower.empty());
    EXPECT_TRUE(s.Messages().empty());
}

unsigned long long Now() {
    FILETIME t;
    GetSystemTimeAsFileTime(&t);
    return (static_cast<unsigned long long>(t.dwHighDateTime) << 32) | t.dwLowDateTime;
}

TEST(Init2, RecordsTheSystemTimeAsADecimalCount) {
    Session s;
    unsigned long long before = Now();
    EXPECT_EQ(s.Call("kelInit2Msi"), 0u);
    unsigned long long after = Now();
    std::wstring text = s.Get(L"START_TIME");
    ASSERT_FALSE(text.empty());
    for (wchar_t c : text) ASSERT_TRUE(c >= L'0' && c <= L'9') << kelh::Utf8(text);
    unsigned long long recorded = std::stoull(text);
    EXPECT_GE(recorded, before);
    EXPECT_LE(recorded, after);
}

TEST(InitExitPage, UpgradesFromTheReferenceVersionOrOlderChangeTheAddress) {
    struct Case {
        std::string file;  // empty: no file
        std::wstring changed;
    } cases[] = {
        {Utf16Bytes(L"PreviousVersion=1.1.132.14\r\n"), L"True"},
        {Utf16Bytes(L"PreviousVersion=1.1.132.15\r\n"), L"True"},
        {Utf16Bytes(L"PreviousVersion=1.1.132.16\r\n"), L"False"},
        {Utf16Bytes(L"UpgradeMode=true\r\npreviousversion=1.2.0.0"), L"False"},
        {Utf16Bytes(L"PreviousVersion=1.3\r\n"), L"True"},
        {Utf16Bytes(L"PreviousVersion=x.y.z\r\n"), L"True"},
        {Utf16Bytes(L"PreviousVersion=\r\n"), L"True"},
        {Utf16Bytes(L"UpgradeMode=true\r\n"), L"True"},
        {"", L"True"},
    };
    for (const Case& c : cases) {
        TempFolder t;
        if (!c.file.empty()) ASSERT_TRUE(WriteBytes(t / L"Zarvo.Kel.Service.EXE.install", c.file));
        Session s;
        s.Set(L"OLDPRODUCTS", L"{0C4A5B7E-1111-2222-3333-444455556666}");
        s.Set(L"Pellary_DIR", t.Path() + L"\\");
        EXPECT_EQ(s.Call("kelInitExitPageMsi"), 0u);
        EXPECT_EQ(s.Get(L"URL_CHANGED"), c.changed) << c.file.size();
    }
}

TEST(InitExitPage, WithoutAnOlderProductNothingIsSet) {
    TempFolder t;
    ASSERT_TRUE(WriteBytes(t / L"Zarvo.Kel.Service.EXE.install", Utf16Bytes(L"PreviousVersion=1.0.0.0\r\n")));
    Session s;
    s.Set(L"Pellary_DIR", t.Path() + L"\\");
    EXPECT_EQ(s.Call("kelInitExitPageMsi"), 0u);
    EXPECT_TRUE(s.PropertiesSet().empty());
    EXPECT_EQ(s.Get(L"URL_CHANGED"), L"");
}

TEST(ValueActions, LeaveNoHandleOpen) {
    auto run = [](Session& s) {
        s.Set(L"KelUser", L"CORP\\svc");
        s.Call("kelCheckKelAccountMsi");
        s.SetData(L"C:\\x");
        s.Call("kelCheckPathMsi");
        s.Set(L"UrlToEncode", L"http://h/\u00e9");
        s.Call("kelEncodeUrlMsi");
        s.Call("kelGetComputerFQDNMsi");
        s.Call("kelInit2Msi");
        s.Set(L"OLDPRODUCTS", L"{old}");
        s.Call("kelInitExitPageMsi");
    };
    EXPECT_EQ(InstallerHandlesLeftBy(run), 0);
    Session s;
    EXPECT_EQ(KernelHandlesLeftBy([&] { run(s); }), 0);
}

}  // namespace
